#pragma once
// Voice lines from test tones: a source "welcome.vox.txt" holding one line
// "tone <hertz> <seconds> [rate <hertz>]" becomes the voice data "welcome.vox", a sine at half
// amplitude coded with Speex (quality 8) in the mode of its rate: 8000 Hz narrowband, 16000 Hz
// wideband, 32000 Hz ultra-wideband. Its packets lie end to end, stored plain, in a memory
// stream that the meta stream writer appends after the members. The tool and the tests share it.
#include <string>

class VoiceData;

// Fills `voice` from the source text; false, with the reason, when the text is not one tone.
bool BuildVoiceToneFromText(const std::string& text, VoiceData& voice, std::string* pError);
