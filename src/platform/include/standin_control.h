/*
 * Control calls of the Win32 stand-in, for tests and for modules on the
 * Linux build: fault injection and call counts, a file-operation observer,
 * module handles by address, string tables, and leak counters.
 *
 * Exported from libwin32standin.so only; the module never exports them and
 * the Windows build has no such calls.
 */
#ifndef TABRIK_STANDIN_CONTROL_H
#define TABRIK_STANDIN_CONTROL_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif
#pragma GCC visibility push(default)

/* Fault injection and call counts. */

typedef enum StandinCallKind {
    STANDIN_ALLOCATION,     /* GlobalAlloc, GlobalReAlloc */
    STANDIN_FILE_OPERATION  /* CreateFileA, ReadFile, WriteFile, SetFilePointer, CloseHandle, DeleteFileA */
} StandinCallKind;

/* Arms one fault, replacing any armed before: the nth call of that kind from
 * now on (1 = the next) fails with the given Win32 error and does nothing
 * else; when persistent, every call of that kind after it fails too.
 * An nth of 0 arms nothing. */
void standinFailCall(StandinCallKind kind, unsigned nth, DWORD error, int persistent);
/* Disarms the fault and forgets whether it fired. */
void standinClearFaults(void);
/* Non-zero once the armed fault has made a call fail. */
int standinFaultFired(void);
/* Calls of that kind since the last standinResetCounts (or since load). */
unsigned standinCallCount(StandinCallKind kind);
void standinResetCounts(void);

/* File-operation observer. */

typedef enum StandinFileOperation {
    STANDIN_CREATE_FILE,
    STANDIN_READ_FILE,
    STANDIN_WRITE_FILE,
    STANDIN_SET_FILE_POINTER,
    STANDIN_CLOSE_HANDLE,
    STANDIN_DELETE_FILE
} StandinFileOperation;

typedef struct StandinFileEvent {
    StandinFileOperation operation;
    /* The handle operated on; for CreateFileA the new handle, or
     * INVALID_HANDLE_VALUE when it failed; null for DeleteFileA. */
    HANDLE handle;
    /* CreateFileA, DeleteFileA: the path as given; null otherwise. */
    LPCSTR path;
    /* ReadFile, WriteFile: bytes asked for. SetFilePointer: the low distance
     * as given. CreateFileA: the desired access. 0 otherwise. */
    DWORD requested;
    /* SetFilePointer: the move method. CreateFileA: the creation
     * disposition. 0 otherwise. */
    DWORD mode;
    /* ReadFile, WriteFile: bytes moved. SetFilePointer: the low 32 bits of
     * the new position, as returned. 0 otherwise. */
    DWORD result;
    BOOL success;
    /* The last error that a failing call left; 0 after a success. */
    DWORD error;
} StandinFileEvent;

typedef void (*StandinFileObserver)(const StandinFileEvent* event, void* context);

/* Calls observer after every file operation, failed or not (also after an
 * injected fault), in the calling thread; null stops observing. The event
 * and its path live only during the call; the call's last error is kept
 * whatever the observer does. */
void standinSetFileObserver(StandinFileObserver observer, void* context);

/* Modules. */

/* The handle of the loaded shared object, or of the program, that contains
 * address; null if no loaded object does. Safe from a module's constructor,
 * so a module can learn its own handle at load. */
HMODULE standinModuleOf(const void* address);

typedef struct StandinString {
    unsigned id;
    const char* utf8;
} StandinString;

/* Gives module its string table for LoadStringA, replacing any it had. The
 * texts are copied. */
void standinRegisterStrings(HMODULE module, const StandinString* table, unsigned count);

/* Leak counters. */

/* Global-memory blocks allocated and not yet freed. */
unsigned standinLiveBlocks(void);
/* File handles open. */
unsigned standinOpenFiles(void);

#pragma GCC visibility pop
#ifdef __cplusplus
}
#endif

#endif
