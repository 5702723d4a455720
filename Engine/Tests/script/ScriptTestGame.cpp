/*
 * Builds a small resource tree over a temporary folder, so that tests can put script files where
 * name lookup finds them. Script text is enciphered with the process-wide default cipher and then
 * written as loose files or packed into an archive, and the directory location is rescanned after
 * the write. That cipher has to exist and be keyed before WriteScript or AddArchive runs, because
 * both dereference it.
 */
#include "script/ScriptTestGame.h"

#include <fstream>

#include "resource/archive/KVArchiveWriter.h"
#include "resource/archive/ResourceLocation_KVArchive.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "script/base/ScriptFileFormat.h"

ScriptTestGame::ScriptTestGame() {
    mpRoot = new ResourceLogicalLocation(Symbol("<>"));
    mpDirectory = new ResourceConcreteLocation_Directory(Symbol("<Game>/"), String(mFolder.GetPath().c_str()));
    mpRoot->AddChild(Symbol("<Game>/"), 0, mpDirectory);
    ResourceConcreteLocation::InstallAddressLookup();
}

ScriptTestGame::~ScriptTestGame() {
    ResourceConcreteLocation::RemoveAddressLookup();
    if (mpArchive != nullptr)
        mpRoot->RemoveChild(Symbol("<Archive>"), mpArchive);
    // Children are detached before anything is deleted, so the root is never left pointing at a
    // destroyed directory.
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
        // The inner block closes the stream, which flushes the bytes to disk before the rescan
        // reads the folder.
        std::ofstream out(mFolder.File(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    mpDirectory->Rescan();
}

void ScriptTestGame::AddArchive(const std::string& archiveName, const std::map<std::string, std::string>& scripts) {
    KVArchiveWriter writer;
    for (const auto& [name, text] : scripts) {
        std::vector<uint8_t> file = ScriptFileFormat::Encipher(reinterpret_cast<const uint8_t*>(text.data()),
                                                               text.size(), *BlowfishCipher::GetDefault());
        Ptr<DataStream> member = DataStreamMemory::Create(ResourceAddress(Symbol(name.c_str()), ResourceAddress::eScheme_Memory));
        DataStreamOp op;
        op.mpBuffer = file.data();
        op.mSize = file.size();
        member->Write(op);
        writer.AddResource(String(name.c_str()), member);
    }
    Ptr<DataStream> out = mpDirectory->Create(String(archiveName.c_str()), ResourceConcreteLocation::eStreamMode_Write);
    writer.Write(out);
    // Lets go of the write stream before the same file is rescanned and opened for reading.
    out = nullptr;
    mpDirectory->Rescan();
    Ptr<DataStream> in = mpDirectory->OpenStream(Symbol(archiveName.c_str()), ResourceConcreteLocation::eStreamMode_Read, 0);
    Ptr<ResourceConcreteLocation> archive = ResourceLocation_KVArchive::Create(Symbol("<Archive>"), in, -1);
    mpArchive = archive.Get();
    // Priority 1 against the folder's 0: a script name present in both comes from the archive.
    mpRoot->AddChild(Symbol("<Archive>"), 1, mpArchive);
}
