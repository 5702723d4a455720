// Markup read into element spans, and the elements of the spans.
#include <gtest/gtest.h>

#include <string>

#include "render/text/TextLayoutTestSupport.h"
#include "render/text/boxes/InlineBoxBuilder.h"
#include "render/text/elements/SpanBuilder.h"

namespace span_builder_test {

using namespace texttest;

namespace {

// Each span: its characters in quotes, or <texture offset> for an image, then the style's
// differences from the default: c=r,g,b for a colour and k=n for a kerning.
std::string DescribeSpans(const std::vector<Ptr<IElementSpan>>& spans, const TextStyle& defaults) {
    std::string text;
    for (const Ptr<IElementSpan>& span : spans) {
        if (!text.empty())
            text += ' ';
        const auto* image = dynamic_cast<const ImageElement*>(span->GetElement(0));
        if (image != nullptr) {
            const Symbol name = image->mhTexture.GetObjectName();
            text += '<' + std::string(name == Symbol("icon.d3dtx") ? "icon.d3dtx" : name.AsCString()) + ' ' +
                    std::to_string(int(image->mOffset)) + '>';
        } else {
            String chars;
            for (int32_t i = 0; i < span->GetCount(); ++i)
                AppendUtf8(chars, span->GetElement(i)->AsText()->mCode);
            text += '"' + std::string(chars.c_str()) + '"';
        }
        const TextStyle& style = span->GetStyle();
        if (style.mColor != defaults.mColor)
            text += " c=" + std::to_string(int(style.mColor.r)) + "," + std::to_string(int(style.mColor.g)) + "," +
                    std::to_string(int(style.mColor.b));
        if (style.mKerning != defaults.mKerning)
            text += " k=" + std::to_string(int(style.mKerning));
    }
    return text;
}

class SpanBuilderTest : public TextLayoutFixture {
protected:
    void SetUp() override {
        TextLayoutFixture::SetUp();
        mDefaults.mhFont = Cached(MakeTestFont(), "span.font");
        Cached(MakeTestTexture(32, 16), "icon.d3dtx");
    }
    TextStyle mDefaults;
};

}  // namespace

TEST_F(SpanBuilderTest, MarkupBecomesStyledSpans) {
    const struct {
        const char* mpText;
        const char* mpSpans;
    } cases[] = {
        {"Hello ^color:red^World", R"("Hello " "World" c=1,0,0)"},
        {"^color:red^A^color:^B", R"("A" c=1,0,0 "B")"},
        {"^color:red^^kerning:2^A^^B", R"("A" c=1,0,0 k=2 "B")"},
        {"A^ color : red ^B", R"("A" "B" c=1,0,0)"},           // name and value trimmed
        {"A^:red^B", R"("A" "B")"},                             // an empty name changes nothing
        {"A^size:3^B", R"("A" "B")"},                           // an unknown name neither
        {"a\\^b", R"("a^b")"},                                  // an escaped caret is text
        {"a\\\\b", R"("a\b")"},                                 // so is an escaped backslash
        {"a\\<b>", R"("a<b>")"},
        {"A\\", R"("A")"},                                      // a backslash at the end is dropped
        {"A:B>C", R"("A:B>C")"},                                // outside markup, plain text
        {"A<icon>B", R"("A" <icon.d3dtx 0> "B")"},
        {"<icon.d3dtx:-3>", R"(<icon.d3dtx -3>)"},
        {"<icon:>", R"(<icon.d3dtx 0>)"},
        {"<icon: 7px>", R"(<icon.d3dtx 7>)"},
        {"<icon:5>A<icon>", R"(<icon.d3dtx 5> "A" <icon.d3dtx 0>)"},  // each image its own offset
        {"A<missing>B", R"("A" "B")"},                          // a texture that does not load
        {"A<../icon>B<<User>/icon>C", R"("A" "B" "/icon>C")"},  // not a plain name: no image
        {"A^nocolon^B", R"("A")"},                              // malformed: the text ends
        {"A^ ^B", R"("A")"},
        {"A^color:red", R"("A")"},                              // unterminated markup
        {"A<icon", R"("A")"},                                   // unterminated image
        {"^color:red^A", R"("A" c=1,0,0)"},                     // no empty span before markup
        {"A^^", R"("A")"},
        {"", ""},
        {"^^", ""},
    };
    for (const auto& c : cases) {
        std::vector<Ptr<IElementSpan>> spans;
        BuildElementSpans(c.mpText, mDefaults, spans);
        EXPECT_EQ(DescribeSpans(spans, mDefaults), c.mpSpans) << c.mpText;
    }
}

// A run goes on past escaped delimiters, as far as the text does (its room is made up to the
// next delimiter byte and grows past each escaped one).
TEST_F(SpanBuilderTest, RunsGoOnPastEscapedDelimiters) {
    const struct {
        const char* mpText;
        const char* mpSpans;
    } cases[] = {
        {"ab\\^cd\\<ef\\^\\^gh", R"("ab^cd<ef^^gh")"},
        {"\\^\\^\\^\\^", R"("^^^^")"},
        // é, t, é, ^, 日, an escaped é, then markup.
        {"\xC3\xA9t\xC3\xA9\\^\xE6\x97\xA5\\\xC3\xA9^color:red^x",
         "\"\xC3\xA9t\xC3\xA9^\xE6\x97\xA5\xC3\xA9\" \"x\" c=1,0,0"},
        {"a\\^b\\<c<icon>d", R"("a^b<c" <icon.d3dtx 0> "d")"},
    };
    for (const auto& c : cases) {
        std::vector<Ptr<IElementSpan>> spans;
        BuildElementSpans(c.mpText, mDefaults, spans);
        EXPECT_EQ(DescribeSpans(spans, mDefaults), c.mpSpans) << c.mpText;
    }
}

TEST_F(SpanBuilderTest, ElementsMeasureAndReverse) {
    std::vector<Ptr<IElementSpan>> spans;
    BuildElementSpans("a\r\nb \t^imageScale:0.5^<icon>", mDefaults, spans);
    ASSERT_EQ(spans.size(), 2u);
    const IElementSpan& text = *spans[0];
    ASSERT_EQ(text.GetCount(), 6);
    // CR and LF are each a line break; blank and tab are white space.
    const bool breaks[] = {false, true, true, false, false, false};
    const bool blanks[] = {false, false, false, false, true, true};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(text.GetElement(i)->IsLineBreak(), breaks[i]) << i;
        EXPECT_EQ(text.GetElement(i)->IsWhitespace(), blanks[i]) << i;
    }
    EXPECT_EQ(text.GetElement(0)->GetWidth(text.GetStyle()), 6.0f);
    TextStyle wide = mDefaults;
    wide.mGlyphScale = 2.0f;
    wide.mKerning = 1.5f;
    EXPECT_EQ(text.GetElement(0)->GetWidth(wide), 18.0f);
    // An image measures in the image scale of its span's style.
    const IElementSpan& image = *spans[1];
    EXPECT_EQ(image.GetCount(), 1);
    EXPECT_EQ(image.GetElement(0)->GetWidth(image.GetStyle()), 16.0f);
    EXPECT_EQ(image.GetElement(0)->GetWidth(mDefaults), 32.0f);

    spans[0]->Reverse();
    EXPECT_EQ(DescribeSpans({spans[0]}, mDefaults), "\"\t b\n\ra\"");
    spans[1]->Reverse();
    EXPECT_EQ(dynamic_cast<const ImageElement*>(spans[1]->GetElement(0))->mOffset, 0.0f);
}

TEST_F(SpanBuilderTest, ElementsEmitIntoTheBoxBuilder) {
    std::vector<Ptr<IElementSpan>> spans;
    BuildElementSpans("ab<icon:4>", mDefaults, spans);
    std::vector<Ptr<IInlineBox>> boxes;
    InlineBoxBuilder builder(boxes);
    for (const Ptr<IElementSpan>& span : spans)
        for (int32_t i = 0; i < span->GetCount(); ++i)
            span->GetElement(i)->Emit(builder, span->GetStyle());
    builder.Flush();
    EXPECT_EQ(DescribeBoxes(boxes), R"("ab" #)");
    EXPECT_EQ(static_cast<const ImageInlineBox*>(boxes[1].Get())->GetOffset(), 4.0f);
}

}  // namespace span_builder_test
