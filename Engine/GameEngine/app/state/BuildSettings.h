#pragma once
// What the build system tells the program about the build: date and time of the build, the
// source revision (40 hexadecimal digits) and the branch name. Supplied as definitions of
// BuildSettings.cpp, so only that file is rebuilt when they change.
namespace BuildSettings {

const char* GetYear();      // "2026"
const char* GetMonth();     // "01".."12"
const char* GetDay();       // "01".."31"
const char* GetTime();      // "HH:MM:SS"
const char* GetRevision();  // 40 hexadecimal digits (zeros when the source is not in git)
const char* GetBranch();    // year, month and title joined by underscores

}  // namespace BuildSettings
