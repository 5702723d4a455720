// The DCArray, List and Map rows of the start-up registration, instantiated here (DialogStartupInstances.h).
#include "dialog/registration/DialogStartupInstances.h"

template void Meta_RequestType<DCArray<Handle<AudioData>>>();
template void Meta_RequestType<DCArray<PreloadPackage::RuntimeDataDialog::DialogResourceInfo>>();
template void Meta_RequestType<List<Handle<AudioData>>>();
template void Meta_RequestType<Map<int, LanguageResource>>();
template void Meta_RequestType<Map<Symbol, DCArray<LanguageResLocal>>>();
template void Meta_RequestType<Map<Symbol, Localization::Language>>();
