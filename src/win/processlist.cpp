/*
 * Takes a snapshot of the running processes through NtQuerySystemInformation, looked up in
 * ntdll.dll once, and fills Processes with each one's id, parent id, creation time, CPU time and
 * read and write byte counts. The query writes into buffer_, which is kept between calls and grows
 * when Windows says it is too small. The result is then walked entry by entry along each entry's
 * offset to the next.
 */
#include "win/processlist.h"

#include <winternl.h>

#include <algorithm>

#include "win/systemfunction.h"

namespace {

constexpr ULONG kSystemProcessInformation = 5;
// Returned when the buffer cannot hold the list; needed then gives the size.
constexpr ULONG kInfoLengthMismatch = 0xC0000004u;
using TQuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

// An entry of the list as Windows lays it out.
struct TProcessEntry {
    // Bytes from this entry to the next; 0 on the last.
    ULONG NextEntryOffset;
    ULONG NumberOfThreads;
    LARGE_INTEGER Reserved[3];
    LARGE_INTEGER CreateTime;
    LARGE_INTEGER UserTime;
    LARGE_INTEGER KernelTime;
    UNICODE_STRING ImageName;
    LONG BasePriority;
    HANDLE UniqueProcessId;
    HANDLE InheritedFromUniqueProcessId;
    ULONG HandleCount;
    ULONG SessionId;
    ULONG_PTR UniqueProcessKey;
    SIZE_T PeakVirtualSize;
    SIZE_T VirtualSize;
    ULONG PageFaultCount;
    SIZE_T PeakWorkingSetSize;
    SIZE_T WorkingSetSize;
    SIZE_T QuotaPeakPagedPoolUsage;
    SIZE_T QuotaPagedPoolUsage;
    SIZE_T QuotaPeakNonPagedPoolUsage;
    SIZE_T QuotaNonPagedPoolUsage;
    SIZE_T PagefileUsage;
    SIZE_T PeakPagefileUsage;
    SIZE_T PrivatePageCount;
    IO_COUNTERS IoCounters;
};

DWORD IdOf(HANDLE Id) {
    return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(Id));
}

}  // namespace

bool TProcessList::Take() {
    Processes.clear();
    static const auto query = SystemFunction<TQuerySystemInformation>("ntdll.dll", "NtQuerySystemInformation");
    if (!query)
        return false;
    // The buffer counts 64-bit units, so 16384 of them give 131072 bytes, aligned for the entries.
    if (buffer_.empty())
        buffer_.resize(16384);
    for (int attempt = 0;; ++attempt) {
        ULONG needed = 0;
        const ULONG bytes = static_cast<ULONG>(buffer_.size() * sizeof(uint64_t));
        const LONG status = query(kSystemProcessInformation, buffer_.data(), bytes, &needed);
        if (status == 0)
            break;
        // More processes than room: again with more; anything else: no list.
        if (static_cast<ULONG>(status) != kInfoLengthMismatch || attempt == 3)
            return false;
        // needed plus 16384 bytes, or double, whichever is more: needed 200000 gives 27048 units,
        // doubling 16384 gives 32768, so 32768.
        buffer_.resize(std::max<size_t>((needed + 16384) / sizeof(uint64_t), buffer_.size() * 2));
    }
    const char* list = reinterpret_cast<const char*>(buffer_.data());
    const size_t bytes = buffer_.size() * sizeof(uint64_t);
    for (size_t at = 0; at + sizeof(TProcessEntry) <= bytes;) {
        const auto* e = reinterpret_cast<const TProcessEntry*>(list + at);
        Processes.push_back({IdOf(e->UniqueProcessId), IdOf(e->InheritedFromUniqueProcessId),
                             static_cast<uint64_t>(e->CreateTime.QuadPart),
                             static_cast<uint64_t>(e->UserTime.QuadPart + e->KernelTime.QuadPart),
                             e->IoCounters.ReadTransferCount, e->IoCounters.WriteTransferCount});
        if (e->NextEntryOffset == 0)
            break;
        at += e->NextEntryOffset;
    }
    return true;
}
