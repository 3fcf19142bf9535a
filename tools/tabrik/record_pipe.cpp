// The batches between the reading thread and the work's thread, and the handovers that move
// them: the reader fills one while the thread takes the records of the others.
#include "record_pipe.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tabrik::tool {

RecordPipe::RecordPipe(RecordWork& work, std::size_t batchBytes) : work_(work), capacity_(batchBytes) {}

RecordPipe::~RecordPipe() {
  try {
    finish();
  } catch (...) {
    // The reading ended otherwise already; that is what its caller hears of.
  }
}

bool RecordPipe::receive(const RecordView& record) {
  std::size_t need = RECORD_HEAD;
  for (const FieldView& field : record) need += PACKED_FIELD_HEAD + field.size + 1;
  if (whole(need) > capacity_) {
    drain();
    takeHere([&] { work_.take(record); });
    return true;
  }
  char* at = room(0, need - RECORD_HEAD + FIELD_PADDING).bytes;
  for (const FieldView& field : record) at = packField(at, field.number, field.bytes, field.size);
  return receive(need - RECORD_HEAD, record.size());
}

PackedRoom RecordPipe::room(std::size_t used, std::size_t need) {
  if (staging_.size() < RECORD_HEAD + used + need)
    staging_.resize(std::max(2 * staging_.size(), std::max(RECORD_HEAD + used + need, std::size_t(4096))));
  return PackedRoom{staging_.data() + RECORD_HEAD, staging_.size() - RECORD_HEAD};
}

bool RecordPipe::receive(std::size_t size, std::size_t count) {
  char* const start = staging_.data();
  const uint32_t fields = uint32_t(count);
  std::memcpy(start, &fields, RECORD_HEAD);
  const std::size_t need = whole(RECORD_HEAD + size);
  if (need > capacity_) {
    // Taken where it was built, with the padding that its room kept after it.
    drain();
    takeHere([&] { take(start, start + need); });
    return true;
  }
  if (filling().used + need > capacity_) handOver();
  Batch& batch = filling();
  // FIELD_PADDING bytes after the last field, which the work may read.
  if (!batch.bytes.size()) batch.bytes.resize(capacity_ + FIELD_PADDING);
  // Built in lines that stay in this processor's cache, the record goes to the batch past the
  // caches: a plain store there would first have to take its line back from the other
  // processor, which read it last time round, and the module's own stores, and its loads of
  // what they stored, would wait behind it. Streamed stores are ordered for the other thread by
  // the fence before each handover.
  char* const to = batch.bytes.data() + batch.used;
  for (std::size_t offset = 0; offset < need; offset += 16) {
    const __m128i piece = _mm_load_si128(reinterpret_cast<const __m128i*>(start + offset));
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + offset), piece);
  }
  batch.used += need;
  return true;
}

void RecordPipe::take(const char* at, const char* const end) {
  const char* const begin = at;
  while (at < end) {
    uint32_t count = 0;
    std::memcpy(&count, at, RECORD_HEAD);
    at += RECORD_HEAD;
    if (views_.size() < count) views_.resize(count);
    for (uint32_t index = 0; index < count; ++index) at = unpackField(at, views_[index]);
    work_.take(RecordView{views_.data(), count});
    at = begin + whole(std::size_t(at - begin));
  }
}

void RecordPipe::take(Batch& batch) { take(batch.bytes.data(), batch.bytes.data() + batch.used); }

void RecordPipe::handOver() {
  if (!thread_.joinable() && !threadless_) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      threadless_ = true;
    }
  }
  if (threadless_) {
    drain();
    return;
  }
  _mm_sfence();
  std::unique_lock<std::mutex> lock(mutex_);
  ++handed_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return done_ + BATCHES > handed_ || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  lock.unlock();
  filling().clear();
}

void RecordPipe::drain() {
  Batch& batch = filling();
  if (!thread_.joinable()) {
    if (failure_) std::rethrow_exception(failure_);
    takeHere([&] { take(batch); });
    batch.clear();
    return;
  }
  _mm_sfence();
  std::unique_lock<std::mutex> lock(mutex_);
  if (batch.used && !failure_) ++handed_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return done_ == handed_; });
  if (failure_) std::rethrow_exception(failure_);
  lock.unlock();
  // Every batch is free now, the one to fill next among them.
  filling().clear();
}

void RecordPipe::finish() {
  if (finished_) return;
  finished_ = true;
  if (thread_.joinable()) {
    _mm_sfence();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (filling().used && !failure_) ++handed_;
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  } else if (!failure_) {
    takeHere([&] { take(filling()); });
  }
  if (failure_) std::rethrow_exception(failure_);
}

void RecordPipe::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return done_ < handed_ || ending_; });
    if (done_ == handed_) return;
    Batch& batch = batches_[done_ % BATCHES];
    const bool failed = bool(failure_);
    lock.unlock();
    std::exception_ptr thrown;
    if (!failed) {
      try {
        take(batch);
      } catch (...) {
        thrown = std::current_exception();
      }
    }
    lock.lock();
    if (thrown) failure_ = thrown;
    ++done_;
    changed_.notify_all();
  }
}

}  // namespace tabrik::tool
