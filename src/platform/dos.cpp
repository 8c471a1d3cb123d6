// Placeholder until the DOS layer lands: nothing exists.
#include "platform/dos.h"

namespace platform {
struct DosFileSystem::Impl {};
DosFileSystem::DosFileSystem(std::string) : impl_(std::make_unique<Impl>()) {}
DosFileSystem::~DosFileSystem() = default;
int DosFileSystem::FindFirst(std::string_view, uint8_t, SearchRec&) { return dos_error::kFileNotFound; }
int DosFileSystem::FindNext(SearchRec&) { return dos_error::kNoMoreFiles; }
int DosFileSystem::Open(std::string_view, int&) { return dos_error::kFileNotFound; }
int DosFileSystem::Read(int, uint8_t*, uint32_t, uint32_t&) { return dos_error::kInvalidHandle; }
int DosFileSystem::Seek(int, int32_t, int, int32_t&) { return dos_error::kInvalidHandle; }
int DosFileSystem::Close(int) { return dos_error::kInvalidHandle; }
uint8_t DosFileSystem::CurrentDrive() const { return 2; }
int DosFileSystem::GetDir(uint8_t, std::string& d) const { d = "C:\\"; return 0; }
int DosFileSystem::Resolve(std::string_view, std::string&) const { return dos_error::kFileNotFound; }
}  // namespace platform
