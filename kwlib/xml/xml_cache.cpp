// The document's binary cache (".bxml") and its one-block form.
//
//   offset size  field
//     0     4    magic "MXWK"            4  4  version 2
//     8     4    header size 104        12  4  reserved (kept as it is)
//    16     4    checksum: Crc32 from 0 over the nodes, the element-name
//                units, the attribute-name units and the texts (not checked)
//    20     4    lastTop               24  4  indexed     28  4  converted
//    32    72    nine (offset, count): nodes (20), sources (u16), element-name
//                index (8), element-name units (u16), attribute-name index
//                (8), attribute-name units (u16), texts (u16), index (u16),
//                binary values (bytes)
//   104   ...    the nine arrays, one after another
//
// The loader checks the size, then every node (value offsets against the
// pool they name with room for a binary value, names and links against
// their pools and the node count), every index entry and every dictionary
// entry; pools must end with a terminator. Anything else refuses the file
// and leaves the document cleared.

#include <cstring>
#include <vector>

#include "kwlib/array/array_ops.h"
#include "kwlib/files/std_file.h"
#include "kwlib/packed/checksum.h"
#include "kwlib/stream/stream.h"
#include "kwlib/xml/xml_doc.h"
#include "kwlib/xml/xml_nodes.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::xml {
namespace {

using detail::Node;
using platform::bytes::loadU32le;

// Eight 4-byte fields take 32 bytes and nine pairs of offset and count take 72, together 104.
constexpr std::uint32_t kCacheHeaderSize = 104;
constexpr std::uint32_t kCacheVersion = 2;
constexpr char kCacheMagic[4] = {'M', 'X', 'W', 'K'};
constexpr std::uint32_t kCacheArrays = 9;
constexpr std::uint32_t kCacheArraysAt = 32;

// The document's arrays in the cache's order.
std::vector<cArray*> xmlCacheArrays(cXmlDoc* document) {
  // This order is the file layout: kCacheItemSizes, the header's pairs and the loops over the
  // arrays go by it, so a change here has to be made in all of them. The dictionaries' narrow
  // pools are not part of it.
  return {&document->nodes,           &document->sources,         &document->elemNames.index,
          &document->elemNames.wide,  &document->attrNames.index, &document->attrNames.wide,
          &document->texts,           &document->index,           &document->binValues};
}

constexpr std::uint16_t kCacheItemSizes[kCacheArrays] = {20, 2, 8, 2, 8, 2, 2, 2, 1};

std::uint32_t xmlCacheChecksum(const cXmlDoc* document) {
  std::uint32_t sum = 0;
  // One running sum passes through the four arrays, so their order is part of the result.
  for (const cArray* array : {&document->nodes, &document->elemNames.wide, &document->attrNames.wide, &document->texts})
    Crc32_UpdateArray(array, &sum);
  return sum;
}

void xmlPutCacheHeader(const cXmlDoc* document, const ArrayRef (&refs)[kCacheArrays], std::uint8_t* out) {
  platform::bytes::BytePutter put(out);
  for (char c : kCacheMagic) put.u8(static_cast<std::uint8_t>(c));
  put.u32le(kCacheVersion);
  put.u32le(kCacheHeaderSize);
  put.u32le(static_cast<std::uint32_t>(document->reserved));
  put.u32le(xmlCacheChecksum(document));
  put.u32le(static_cast<std::uint32_t>(document->lastTop));
  put.u32le(document->indexed);
  put.u32le(document->converted);
  for (const ArrayRef& ref : refs) {
    put.u32le(ref.offset);
    put.u32le(ref.count);
  }
}

// With a terminator as the last unit, a text read from an offset inside the pool ends inside it
// too.
bool xmlPoolTerminated(const cArray& pool) {
  return pool.count == 0 || static_cast<const char16_t*>(pool.items)[pool.count - 1] == 0;
}

bool xmlDictionaryFits(const cStrDict& names) {
  for (std::uint32_t i = 0; i < names.index.count; ++i) {
    const auto* entry = static_cast<const std::uint8_t*>(names.index.items) + std::size_t(i) * 8;
    // The offset is compared unsigned, so a negative one such as -1 becomes 0xFFFFFFFF and is
    // refused as well.
    if (loadU32le(entry) >= names.wide.count) return false;
  }
  return true;
}

bool xmlNameFits(std::uint16_t id, const cArray& pool) { return id == kNoName || id < pool.count; }
bool xmlLinkFits(std::uint16_t link, std::uint32_t nodes) { return link == detail::kNoNode || link < nodes; }

bool xmlValueFits(const cXmlDoc* document, const Node& node) {
  if (node.value == detail::kNodeUnset || node.offset() == detail::kNoValue) return true;
  if (!(node.value & kValueBinary)) return node.offset() < document->texts.count;
  const std::uint32_t offset = node.offset();
  if (offset >= document->binValues.count) return false;
  const std::uint8_t kind = static_cast<const std::uint8_t*>(document->binValues.items)[offset];
  // One kind byte plus the value: kind 1 takes 1 + 4 bytes, kind 3 takes 1 + 8, another kind is
  // refused. A kind 3 value at offset 10 needs a pool of at least 19 bytes.
  const std::uint32_t width = kind == 1 ? 5 : kind == 3 ? 9 : 0;
  return width && std::uint64_t(offset) + width <= document->binValues.count;
}

bool xmlCacheFits(const cXmlDoc* document) {
  const std::uint32_t nodes = document->nodes.count;
  // lastTop is -1 or a node number, so a document without nodes passes with -1 alone.
  if (nodes > detail::kMaxNodes || document->lastTop < -1 || document->lastTop >= std::int32_t(nodes)) return false;
  for (const cArray* pool : {&document->sources, &document->elemNames.wide, &document->attrNames.wide, &document->texts})
    if (!xmlPoolTerminated(*pool)) return false;
  if (!xmlDictionaryFits(document->elemNames) || !xmlDictionaryFits(document->attrNames)) return false;
  for (std::uint32_t i = 0; i < nodes; ++i) {
    Node node;
    detail::readNode(document, i, &node);
    // The source needs a real offset, while names and links may also hold their marks for none.
    if (!xmlValueFits(document, node) || node.source >= document->sources.count ||
        !xmlNameFits(node.elem, document->elemNames.wide) || !xmlNameFits(node.attr, document->attrNames.wide) ||
        !xmlLinkFits(node.parent, nodes) || !xmlLinkFits(node.child, nodes) || !xmlLinkFits(node.next, nodes))
      return false;
  }
  for (std::uint32_t i = 0; i < document->index.count; ++i)
    if (platform::bytes::loadU16le(static_cast<const std::uint8_t*>(document->index.items) + 2 * i) >= nodes) return false;
  return true;
}

// Puts every array into one block, each part rounded up to 4 bytes; the
// arrays become views into it.
bool xmlAttachInBlock(cXmlDoc* document, const std::vector<std::vector<std::uint8_t>>& parts,
                   const std::uint32_t (&counts)[kCacheArrays]) {
  std::uint64_t total = 0;
  // Each size goes up to the next multiple of 4: 5 bytes take 8, and 8 stay 8. The total is 64
  // bits wide so that the test below can see a sum too large for 32.
  for (const auto& part : parts) total += (part.size() + 3) & ~std::size_t(3);
  if (total > 0xFFFFFFFFu) return false;
  cArray block;
  cArray_Init(&block, 1, 4);
  // Both failures come before the document is touched, so it keeps its arrays.
  if (total && !cArray_Assign(&block, static_cast<std::uint32_t>(total), nullptr)) return false;
  auto* base = static_cast<std::uint8_t*>(block.items);
  std::vector<cArray*> arrays = xmlCacheArrays(document);
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < kCacheArrays; ++i) {
    // The array's old storage is given up here, which is why parts holds copies and not pointers
    // into the document.
    cArray_Free(arrays[i]);
    arrays[i]->itemSize = kCacheItemSizes[i];
    if (!parts[i].empty()) std::memcpy(base + at, parts[i].data(), parts[i].size());
    cArray_AttachFixed(arrays[i], counts[i] ? base + at : nullptr, counts[i]);
    at += (parts[i].size() + 3) & ~std::size_t(3);
  }
  // The old block is released once no array views it. The assignment hands over the new one's
  // storage, so the local block must not be freed.
  cArray_Free(&document->block);
  document->block = block;
  return true;
}

// Fills the document from the file's bytes, testing sizes and ranges first. xmlCacheFits works on
// the attached arrays, so false can leave refused content in the document; both callers clear it
// then.
bool xmlLoadCacheBytes(cXmlDoc* document, const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < kCacheHeaderSize || std::memcmp(bytes.data(), kCacheMagic, 4) != 0 ||
      loadU32le(bytes.data() + 4) != kCacheVersion)
    return false;
  const std::uint8_t* header = bytes.data();
  std::uint64_t expected = kCacheHeaderSize;
  ArrayRef refs[kCacheArrays];
  std::uint32_t counts[kCacheArrays];
  for (std::uint32_t i = 0; i < kCacheArrays; ++i) {
    refs[i] = {loadU32le(header + kCacheArraysAt + 8 * i), loadU32le(header + kCacheArraysAt + 8 * i + 4)};
    counts[i] = refs[i].count;
    expected += std::uint64_t(refs[i].count) * kCacheItemSizes[i];
  }
  // The sizes have to add up exactly: two nodes and nothing else make 104 + 2 * 20 = 144 bytes. A
  // truncated file or one with trailing bytes is refused.
  if (expected != bytes.size()) return false;
  std::vector<std::vector<std::uint8_t>> parts(kCacheArrays);
  for (std::uint32_t i = 0; i < kCacheArrays; ++i) {
    const std::uint64_t size = std::uint64_t(refs[i].count) * kCacheItemSizes[i];
    // Each part also has to lie behind the header and inside the file, with the sum in 64 bits so
    // that a large offset cannot wrap.
    if (refs[i].offset < kCacheHeaderSize || refs[i].offset + size > bytes.size()) return false;
    parts[i].assign(bytes.begin() + refs[i].offset, bytes.begin() + static_cast<std::ptrdiff_t>(refs[i].offset + size));
  }
  if (!xmlAttachInBlock(document, parts, counts)) return false;
  document->reserved = static_cast<std::int32_t>(loadU32le(header + 12));
  document->lastTop = static_cast<std::int32_t>(loadU32le(header + 20));
  document->indexed = loadU32le(header + 24);
  document->converted = loadU32le(header + 28);
  return xmlCacheFits(document);
}

}  // namespace
}  // namespace kwlib::xml

void cXmlDoc_Destroy(cXmlDoc* document) { cXmlDoc_Clear(document); }

bool cXmlDoc_SaveCache(const cXmlDoc* document, const char16_t* path) {
  if (!document || !path) return false;
  auto* doc = const_cast<cXmlDoc*>(document);
  cStdFile file;
  cStdFile_Init(&file);
  std::uint8_t header[kwlib::xml::kCacheHeaderSize] = {};
  ArrayRef refs[kwlib::xml::kCacheArrays];
  // The zeroed header holds the place: the offsets are known only after the arrays are written,
  // and the real header then goes over it at position 0.
  bool ok = cStdFile_OpenWriteWide(&file, path, true) && cStdFile_WriteAll(&file, header, sizeof header);
  const std::vector<cArray*> arrays = kwlib::xml::xmlCacheArrays(doc);
  for (std::uint32_t i = 0; ok && i < kwlib::xml::kCacheArrays; ++i)
    ok = cStdFile_WriteArray(&file, arrays[i], &refs[i], nullptr);
  if (ok) {
    kwlib::xml::xmlPutCacheHeader(document, refs, header);
    ok = cStdFile_Seek(&file, 0) && cStdFile_WriteAll(&file, header, sizeof header);
  }
  // The result of closing counts too, so a failure reported at that point makes the whole save
  // fail.
  if (ok) ok = cStdFile_Close(&file);
  else cStdFile_Discard(&file);
  cStdFile_Free(&file);
  return ok;
}

bool cXmlDoc_LoadCacheFromStream(cXmlDoc* document, KwStream* stream) {
  if (!document) return false;
  // The old content goes first, so a null stream or a failed read also ends with a cleared
  // document.
  cXmlDoc_Clear(document);
  std::vector<std::uint8_t> bytes;
  bool ok = stream != nullptr;
  if (ok) {
    const std::uint32_t size = stream->GetSize();
    ok = size != kStreamFailure && stream->Seek(0);
    if (ok) {
      bytes.resize(size);
      // A short read counts as a failure. An empty stream passes here and is refused by the header
      // size test.
      ok = size == 0 || stream->Read(bytes.data(), size) == static_cast<std::int32_t>(size);
    }
  }
  ok = ok && kwlib::xml::xmlLoadCacheBytes(document, bytes);
  if (!ok) cXmlDoc_Clear(document);
  document->fromCache = ok ? 1 : 0;
  return ok;
}

bool cXmlDoc_LoadCache(cXmlDoc* document, const char16_t* path) {
  if (!document) return false;
  cXmlDoc_Clear(document);
  std::vector<std::uint8_t> bytes;
  const bool ok = kwlib::xml::detail::readFileBytes(path, &bytes) && kwlib::xml::xmlLoadCacheBytes(document, bytes);
  if (!ok) cXmlDoc_Clear(document);
  document->fromCache = ok ? 1 : 0;
  return ok;
}

// Copies the nine arrays out, then lets xmlAttachInBlock replace their storage by views into one
// block. If that fails, the document stays as it was.
bool cXmlDoc_Compact(cXmlDoc* document) {
  if (!document) return false;
  std::vector<std::vector<std::uint8_t>> parts(kwlib::xml::kCacheArrays);
  std::uint32_t counts[kwlib::xml::kCacheArrays];
  const std::vector<cArray*> arrays = kwlib::xml::xmlCacheArrays(document);
  for (std::uint32_t i = 0; i < kwlib::xml::kCacheArrays; ++i) {
    const cArray& array = *arrays[i];
    counts[i] = array.items ? array.count : 0;
    const auto* p = static_cast<const std::uint8_t*>(array.items);
    // The copy uses the array's own item size and the attachment uses kCacheItemSizes, so the two
    // have to agree.
    if (counts[i]) parts[i].assign(p, p + std::size_t(counts[i]) * array.itemSize);
  }
  return kwlib::xml::xmlAttachInBlock(document, parts, counts);
}
