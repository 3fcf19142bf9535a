/*
 * Drives one module instance by running creation, binding and unbinding inside the entry frame, so
 * that a failed check comes back as a status. The constructor turns such a status into an
 * exception.
 */
#include "instancefixture.h"

#include <stdexcept>

TestInstance::TestInstance(const CodePageTable* codePage) {
  Status status = Status(runEntryFrame([&] {
    instance_ = createInstance();
    if (codePage) instance_->file.stream.codePage = codePage;
    return STATUS_OK;
  }));
  if (status != STATUS_OK) throw std::runtime_error("createInstance failed with " + std::to_string(status));
}

// The file is released first because its stream lies inside the instance that is freed next.
// currentInstance is cleared only if it still points here, so another instance's setting survives.
TestInstance::~TestInstance() {
  releaseFileRef(&instance_->file.stream);
  freeInstance(instance_);
  if (currentInstance == instance_) currentInstance = nullptr;
}

// fileName points into path_, so both are members and outlast the binding call.
const FileDesc* TestInstance::describe(const std::string& path, uint32_t formatCode) {
  path_ = path;
  fileDesc_ = FileDesc{};
  fileDesc_.fileName = path_.c_str();
  fileDesc_.formatCode = formatCode;
  return &fileDesc_;
}

Status TestInstance::bindForReading(const std::string& path) {
  instance_->direction = DIRECTION_READ;
  const FileDesc* fileDesc = describe(path, 0);
  return run([&] { return ::bindForReading(fileDesc); });
}

Status TestInstance::bindForWriting(const std::string& path, uint32_t formatCode) {
  instance_->direction = DIRECTION_WRITE;
  const FileDesc* fileDesc = describe(path, formatCode);
  return run([&] { return ::bindForWriting(fileDesc); });
}

Status TestInstance::unbind() {
  return run([] { return unbindFile(); });
}
