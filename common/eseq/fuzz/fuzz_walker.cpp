// Walks arbitrary bytes as a song stream under every set of rules: the
// presets, and rules made from the first two input bytes. Each walk must
// stay inside the data, move on with every record, and yield the records
// back to back. Walks whose rules differ in one point are checked against
// each other: they agree up to the record where that point decides.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "eseq.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Step {
  eseq::WalkResult result;
  eseq::Record rec;
};

// The whole walk; every record checked on the way.
std::vector<Step> walk(std::span<const uint8_t> stream, const eseq::WalkRules& rules) {
  std::vector<Step> steps;
  eseq::RecordWalker walker(stream, rules, 0);
  size_t last = 0;
  for (;;) {
    Step s{};
    s.result = walker.next(s.rec);
    steps.push_back(s);
    if (s.result != eseq::WalkResult::Record) {
      check(walker.next(s.rec) == s.result);  // stopped for good
      return steps;
    }
    const eseq::Record& r = s.rec;
    check(r.offset == last);  // back to back, from the start
    check(walker.position() > last);
    check(walker.position() <= stream.size());
    if (!r.data.empty())
      check(r.data.data() == stream.data() + r.offset + 1 &&
            walker.position() == r.offset + 1 + r.data.size());
    if (r.kind == eseq::RecordKind::SysEx) {
      check(!r.data.empty() && r.data.back() == eseq::kSysExEnd);
      eseq::SysExPackets packets(r.data);
      eseq::SysExPacket p;
      while (packets.next(p)) {
      }
    }
    if (r.kind == eseq::RecordKind::Stray) check(rules.strays == eseq::StrayBytes::Yielded);
    if (r.kind == eseq::RecordKind::ShortWait || r.kind == eseq::RecordKind::LongWait)
      check(r.ticks == eseq::decodeWait(r.status, r.data.data()));
    last = walker.position();
  }
}

bool sameRecord(const eseq::Record& a, const eseq::Record& b) {
  return a.offset == b.offset && a.status == b.status && a.kind == b.kind &&
         a.data.data() == b.data.data() && a.data.size() == b.data.size() && a.ticks == b.ticks;
}

// `strict` differs from `loose` only in ending as `stop` where loose lets a
// record through: the walks agree up to the first record where `stops`
// holds, and strict stops there.
template <class Stops>
void compare(const std::vector<Step>& loose, const std::vector<Step>& strict, eseq::WalkResult stop,
             Stops stops) {
  for (size_t i = 0; i < strict.size(); ++i) {
    check(i < loose.size());
    const Step& a = loose[i];
    const Step& b = strict[i];
    if (b.result == stop) {
      check(a.result == stop || stops(a));
      check(a.rec.offset == b.rec.offset && a.rec.status == b.rec.status);
      return;
    }
    check(a.result == b.result);
    check(!stops(a));
    if (a.result == eseq::WalkResult::Record) check(sameRecord(a.rec, b.rec));
  }
}

eseq::WalkRules rulesFrom(uint8_t a, uint8_t b) {
  return eseq::WalkRules{
      a & 1 ? eseq::StrayBytes::Malformed : eseq::StrayBytes::Yielded,
      a & 2 ? eseq::SysExEnd::FirstF7 : eseq::SysExEnd::PastWaits,
      uint8_t((a >> 2) % 3),
      uint8_t((a >> 4) % 3),
      uint8_t((a >> 6) % 3),
      uint8_t(b % 3),
      uint8_t((b >> 2) & 15),
  };
}

void crossCheck(std::span<const uint8_t> stream, const eseq::WalkRules& rules) {
  const std::vector<Step> steps = walk(stream, rules);

  eseq::WalkRules strays = rules;
  strays.strays = eseq::StrayBytes::Malformed;
  compare(steps, walk(stream, strays), eseq::WalkResult::Malformed, [](const Step& s) {
    return s.result == eseq::WalkResult::Record && s.rec.kind == eseq::RecordKind::Stray;
  });

  eseq::WalkRules unchecked = rules;
  unchecked.checked = eseq::kCheckNone;
  const std::vector<Step> free = walk(stream, unchecked);
  compare(free, steps, eseq::WalkResult::BadData, [&rules](const Step& s) {
    if (s.result != eseq::WalkResult::Record) return false;
    uint8_t bit = eseq::kCheckNone;
    switch (s.rec.kind) {
      case eseq::RecordKind::Channel:
        bit = eseq::kCheckChannel;
        break;
      case eseq::RecordKind::Prefix:
        bit = eseq::kCheckPrefix;
        break;
      case eseq::RecordKind::ShortWait:
      case eseq::RecordKind::LongWait:
        bit = eseq::kCheckWaits;
        break;
      case eseq::RecordKind::StartMark:
        bit = eseq::kCheckStartMark;
        break;
      default:
        break;
    }
    if (!(rules.checked & bit)) return false;
    for (uint8_t b : s.rec.data)
      if (b >= 0x80) return true;
    return false;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Walks are linear: small inputs find every path, and many of them run.
  if (size > 1 << 13) return 0;
  // An exact-size copy, so that a read past the end shows.
  const std::vector<uint8_t> bytes(data, data + size);
  const std::span<const uint8_t> all(bytes);
  for (const eseq::WalkRules& rules :
       {eseq::kFormatWalk, eseq::kConvertWalk, eseq::kScanWalk, eseq::kVelocityWalk})
    crossCheck(all, rules);
  if (size >= 2) {
    const std::vector<uint8_t> stream(data + 2, data + size);
    crossCheck(stream, rulesFrom(data[0], data[1]));
  }

  // As a whole song file from the header on.
  eseq::classify(all);
  eseq::RecordWalker walker(all);
  eseq::Record rec;
  while (walker.next(rec) == eseq::WalkResult::Record) {
  }
  return 0;
}
