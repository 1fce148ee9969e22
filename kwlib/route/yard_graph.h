#pragma once
// jRgYardGraph: the turn graph of a map's secondary router (".nxy"), the
// roads kept out of the main router. A length per edge slot, a word per
// directed edge with its entry range, and entries that either name the next
// directed edge of the yard graph or the point where a yard road joins the
// main router. Built from traits (the export asks its sub-router chart) and
// written; nothing in either program reads it back.
//
// Directed index: word n + e for signed edge e (word n unused, 0).
// Word: bit 0 closed, bit 1 ends at a junction with the main router, bits
// 2-23 first entry, bits 24-26 entry count (0..7), bits 27-29 class index.
// Ordinary entry (word bit 1 clear): bits 0-20 n + target, bit 21 forbidden.
// Junction entry (bit 1 set): bits 0-20 main-router edge, bits 25-31 the
// position along it in 127ths (0 and 127 at its start and end node).

#include <cstdint>
#include <memory>
#include <vector>

#include "kwlib/memory/jmem_buffer.h"
#include "kwlib/route/ndx_turn_data.h"
#include "kwlib/route/route_identity.h"
#include "kwlib/stream/bin_stream.h"

inline constexpr std::uint32_t kYardGraphMagic = 0x41594752;  // "RGYA"
inline constexpr std::uint32_t kYardWordClosed = 0x1;
inline constexpr std::uint32_t kYardWordJunction = 0x2;
inline constexpr std::uint32_t kYardWordKeptBits = 0x3F000003;  // flags, count, class index
inline constexpr std::uint32_t kYardEntriesPerWord = 7;
inline constexpr std::uint32_t kYardEntrySlotsPerEdge = 8;
inline constexpr std::uint32_t kYardMaxClasses = 8;
inline constexpr std::uint8_t kYardUnusedClass = 10;
inline constexpr std::uint32_t kYardEntryForbidden = 1u << 21;

inline std::uint32_t YardWord_Count(std::uint32_t word) { return word >> 24 & 7; }
inline std::uint32_t YardWord_First(std::uint32_t word) { return word >> 2 & 0x3FFFFF; }

class jRgYardGraphMakerTraits {
 public:
  virtual ~jRgYardGraphMakerTraits() = default;
  virtual std::uint32_t edgeCount() = 0;
  virtual std::uint32_t edgeLength(std::uint32_t edge) = 0;
  // The word of a signed edge (bits 0-1, its entry count in bits 24-26 and
  // its class index in 27-29) with its entries written to entries[0 ..
  // count-1]; there is room for kYardEntriesPerWord.
  virtual std::uint32_t directionWord(std::int32_t signedEdge, std::uint32_t* entries) = 0;
  // The class values the words' class indexes point into.
  virtual std::vector<std::uint8_t> classValues() = 0;
};

class jRgYardGraph {
 public:
  // The graph, or null: fewer than two edge slots, more than 21-bit entries
  // can name, no length or a length that is not one, more entries than
  // their area of 8 per edge slot or a 22-bit index holds, more than 8
  // class values. The reasons that a chart can cause go to the sink.
  static std::unique_ptr<jRgYardGraph> Create(jRgYardGraphMakerTraits& traits, const RouteMapIdentity& identity,
                                             KwAlarm* alarm = nullptr);
  // The stored form; true when every byte was written and flushed.
  bool Write(KwIo::CBinStream* stream) const;

  std::uint32_t edgeSlots() const { return m_edgeSlots; }
  std::uint32_t entryCount() const { return m_entryCount; }
  std::uint16_t divisor() const { return m_divisor; }
  std::uint32_t length(std::uint32_t edge) const;
  std::uint32_t word(std::uint32_t index) const;
  std::uint32_t entry(std::uint32_t index) const;
  std::uint32_t dataCrc() const { return m_crc; }

 private:
  bool fill(jRgYardGraphMakerTraits& traits, KwAlarm* alarm);
  std::uint8_t* lengthsAt() { return m_block.data(); }
  std::uint8_t* wordsAt() { return m_block.data() + std::size_t(m_edgeSlots) * 2; }
  std::uint8_t* entriesAt() { return m_block.data() + std::size_t(m_edgeSlots) * 10; }

  RouteMapIdentity m_identity;
  std::uint32_t m_edgeSlots = 0;
  std::uint32_t m_entryCount = 0;
  std::uint16_t m_divisor = 1;
  JMemBuffer m_block;  // 2n lengths, 8n words, room for 8n entries
  std::uint8_t m_classCount = 0;
  std::uint8_t m_classes[kYardMaxClasses] = {};
  std::uint32_t m_crc = 0;
};
