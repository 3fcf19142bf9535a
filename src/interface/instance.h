// Plug-in interface: the per-file instance and its binding to a file. Used by the entry points;
// calls the engine, the module boundary and the portability layer.
#pragma once
#include "../boundary/hostrecords.h"
#include "../engine/delimitedfile.h"

struct InstanceState {
  SizedHandle selfHandle;
  uint16_t option;
  uint16_t direction;
  MapInfo mapInfo;
  uint32_t formatCode;
  DelimitedFile file;
};

InstanceState* createInstance();
void freeInstance(InstanceState* instance);
void setCommaFlag();
// Keeps the host's map in the instance, and with it whether the file's first line holds names.
void keepMapInfo(const MapInfo* map);
Status bindForReading(const FileDesc* fileDesc);
Status bindForWriting(const FileDesc* fileDesc);
Status unbindFile();
void detachInstance(HostContext* context);

// Closes the stream's file if it is open and frees its FileRef, reporting nothing: for a bind
// that replaces it, and for an instance that goes away after a failure.
void releaseFileRef(TextStream* stream);
