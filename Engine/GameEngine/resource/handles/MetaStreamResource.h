#pragma once
// The meta stream over data streams and resource locations. MetaStream's data-stream forms
// (Open, OpenOnStream, OpenInMemory, CloseAndDetachStream, ReadStream; meta/MetaStream.h) are
// defined in MetaStreamResource.cpp; this header adds what the resource area sets up for the
// meta layer.

// Lets the schema database find ".vers" schema files in the resource locations: a file is
// the resource of that name found from the root location "<>". Run once at start-up, after
// the locations exist.
void MetaStream_InstallSchemaFileLocations();
