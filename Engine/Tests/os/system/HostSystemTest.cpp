#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os/system/HostSystem.h"
#include "support/host/ScopedEnvironment.h"
#include "support/host/TempFolder.h"

TEST(HostSystem, AcceptsOnlyWebAddresses) {
    struct Case {
        std::string mUrl;
        bool mbAccepted;
    };
    const Case cases[] = {
        {"http://example.com", true},
        {"https://example.com/path?q=1&r=$(x);y`z`", true},  // shell characters are plain text here
        {"HTTPS://Example.com", true},
        {"https://", false},                    // no host
        {"https:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"/usr/bin/xterm", false},
        {"--help", false},                      // never an option of the opener
        {"http://exa mple.com", false},         // space
        {"http://example.com/\nnext", false},   // control character
        {"", false},
        {"http://" + std::string(kMaxWebAddressLength, 'a'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWebAddress(c.mUrl), c.mbAccepted) << c.mUrl;
}

TEST(HostSystem, OpensAPageThroughTheOpenerWithOneArgument) {
    TempFolder folder("opener");
    ASSERT_TRUE(folder.IsValid());
    const std::string record = folder.File("arguments");
    { // A stand-in opener first in PATH that writes its argument count and arguments.
        std::ofstream script(folder.File("xdg-open"));
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record << ".part'\nmv '" << record << ".part' '"
               << record << "'\n";
    }
    ASSERT_EQ(chmod(folder.File("xdg-open").c_str(), 0700), 0);
    ScopedEnvironment environment;
    environment.Set("PATH", folder.GetPath() + ":/usr/bin:/bin");

    const std::string url = "https://example.com/a?b=$(touch${IFS}" + folder.File("pwned") + ");c&d=`id`";
    ASSERT_TRUE(OpenWebPage(url));
    std::string text;
    for (int i = 0; i < 500 && text.empty(); ++i) {
        usleep(10000);
        std::ifstream file(record);
        std::ostringstream read;
        read << file.rdbuf();
        text = read.str();
    }
    EXPECT_EQ(text, "1\n" + url + "\n");
    EXPECT_NE(access(folder.File("pwned").c_str(), F_OK), 0);
    // The opener's exit is collected.
    int running = 1;
    for (int i = 0; i < 500 && (running = ReapWebPageOpeners()) > 0; ++i)
        usleep(10000);
    EXPECT_EQ(running, 0);

    EXPECT_FALSE(OpenWebPage("file:///etc/passwd"));
    environment.Set("PATH", folder.GetPath() + "/none");
    EXPECT_FALSE(OpenWebPage("https://example.com"));
}

TEST(HostSystem, ReadsTheLanguageOfTheMessageLocale) {
    struct Case {
        const char* mpAll;
        const char* mpMessages;
        const char* mpLang;
        const char* mpExpected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", "fr"},
        {nullptr, "de_DE@euro", "fr_FR.UTF-8", "de"},
        {"PT_br", "de_DE", "fr_FR", "pt"},
        {"", "ja_JP.UTF-8", nullptr, "ja"},   // empty counts as unset
        {nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, nullptr, "POSIX", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        const char* values[] = {c.mpAll, c.mpMessages, c.mpLang};
        for (int i = 0; i < 3; ++i) {
            if (values[i] != nullptr)
                environment.Set(names[i], values[i]);
            else
                environment.Unset(names[i]);
        }
        EXPECT_EQ(GetUserLanguageCode(), c.mpExpected) << (c.mpLang ? c.mpLang : "-");
    }
}

TEST(HostSystem, AnswersForTheMachine) {
    EXPECT_FALSE(GetHostMachineName().empty());
    EXPECT_FALSE(IsProcessTraced());  // tests run untraced
    EXPECT_FALSE(CanResolveHost(nullptr));
    EXPECT_FALSE(CanResolveHost(""));
    EXPECT_TRUE(CanResolveHost("localhost"));  // from the hosts file, no network
}
