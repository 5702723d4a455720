#include "script/ScriptTestGame.h"

#include <fstream>

#include "resource/streams/BlowfishCipher.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "script/ScriptFileFormat.h"

ScriptTestGame::ScriptTestGame() {
    mpRoot = new ResourceLogicalLocation(Symbol("<>"));
    mpDirectory = new ResourceConcreteLocation_Directory(Symbol("<Game>/"), String(mFolder.GetPath().c_str()));
    mpRoot->AddChild(Symbol("<Game>/"), 0, mpDirectory);
    ResourceConcreteLocation::InstallAddressLookup();
}

ScriptTestGame::~ScriptTestGame() {
    ResourceConcreteLocation::RemoveAddressLookup();
    mpRoot->RemoveChild(Symbol("<Game>/"), mpDirectory);
    delete mpDirectory;
    delete mpRoot;
}

void ScriptTestGame::WriteScript(const std::string& name, const std::string& text) {
    const std::vector<uint8_t> file = ScriptFileFormat::Encipher(reinterpret_cast<const uint8_t*>(text.data()),
                                                                 text.size(), *BlowfishCipher::GetDefault());
    WriteBytes(name, file);
}

void ScriptTestGame::WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    {
        std::ofstream out(mFolder.File(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    mpDirectory->Rescan();
}
