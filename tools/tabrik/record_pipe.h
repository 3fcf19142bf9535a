// The tool's own work on the records of an import (escaping and writing them), done on a thread
// of its own while the module goes on reading on the thread that calls it. Part of the tool;
// calls the host library's record views and the C++ threads. The module is called from its one
// thread only: this thread takes records, never calls an entry point.
//
// The records are copied into a few batches of fixed size that go round between the two
// threads, so that nothing is allocated for a record once the batches have their size, and the
// memory is the same whatever the size of the file. A batch holds each record, from a multiple
// of 16 bytes, as its number of fields, then its fields packed as the host packs them; each is
// built on the reading thread in a staging block of its own (by the host's field callback, when
// the pipe receives packed records), then written to the batch past the caches, and the other
// thread's views of a record are its own. A record larger than a batch does not go to one: the
// reading thread waits until the work has taken every record before it, then hands it over
// itself, as it was received. The work takes the records one at a time in the order received,
// never on two threads at once; it gets no more once it has thrown, and what it threw comes out
// of the next receive() that hands a batch over, or out of finish().
#pragma once
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "tabrik/host.h"
#include "tabrik/short_fields.h"

namespace tabrik::tool {

// What is done with each record; FIELD_PADDING bytes can be read after each field. On cache
// lines of its own (64 bytes on every x86), apart from what the reading thread writes.
class alignas(64) RecordWork {
 public:
  virtual void take(const RecordView& record) = 0;

 protected:
  ~RecordWork() = default;
};

class RecordPipe : public RecordReceiver, public PackedReceiver {
 public:
  // The bytes of a batch: large enough that a handover, which may wake the other thread (under
  // Wine a call of its server), is rare; small enough that four of them are little memory.
  static constexpr std::size_t BATCH_BYTES = 1 << 19;

  explicit RecordPipe(RecordWork& work, std::size_t batchBytes = BATCH_BYTES);
  // As finish(), but what the work throws is dropped: for a reading that ends by a return or an
  // exception of its own, after which the records received so far are still taken.
  ~RecordPipe();
  RecordPipe(const RecordPipe&) = delete;
  RecordPipe& operator=(const RecordPipe&) = delete;

  // Copies the record for the work; never ends the import.
  bool receive(const RecordView& record) override;
  // The staging block, where the host builds each record; receive() then copies it for the work.
  PackedRoom room(std::size_t used, std::size_t need) override;
  bool receive(std::size_t size, std::size_t count) override;
  // Returns once the work has taken every record received, and ends the thread.
  void finish();

 private:
  static constexpr std::size_t BATCHES = 4;

  // Each on lines of its own: the reader fills one while the thread reads another.
  struct alignas(64) Batch {
    PageBlock bytes;  // the records, with FIELD_PADDING bytes of room after the last
    std::size_t used = 0;
    void clear() { used = 0; }
  };
  // The number of fields of a record, before its fields.
  static constexpr std::size_t RECORD_HEAD = sizeof(uint32_t);
  // Each record starts at a multiple of 16 bytes in its batch.
  static std::size_t whole(std::size_t size) { return (size + 15) & ~std::size_t(15); }

  Batch& filling() { return batches_[handed_ % BATCHES]; }
  // The records from at to end, each from a multiple of 16 bytes after at.
  void take(const char* at, const char* end);
  void take(Batch& batch);
  // Hands the batch being filled to the thread, started for the first, and waits until the
  // next one is free. Without a thread (none could be started) the work takes it here.
  void handOver();
  // Returns once the work has taken every record received so far.
  void drain();
  // Runs the work on the reading thread: what it throws is kept as the pipe's failure, and goes on.
  template <typename Taking>
  void takeHere(Taking taking) {
    try {
      taking();
    } catch (...) {
      failure_ = std::current_exception();
      throw;
    }
  }
  void run();

  RecordWork& work_;
  const std::size_t capacity_;
  PageBlock staging_;  // the record being built, after its number of fields, before it goes to the batch
  Batch batches_[BATCHES];
  // Under mutex_: the batches handed over and those that the thread has done, counted from the
  // first; the batch being filled is number handed_, and is free once done_ + BATCHES > handed_.
  alignas(64) std::size_t handed_ = 0;
  std::size_t done_ = 0;
  bool ending_ = false;
  std::exception_ptr failure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The views of the record that the work takes, on whichever thread takes it.
  alignas(64) std::vector<FieldView> views_;
  alignas(64) std::thread thread_;
  bool threadless_ = false;  // no thread could be started: the work is done on the reading thread
  bool finished_ = false;
};

}  // namespace tabrik::tool
