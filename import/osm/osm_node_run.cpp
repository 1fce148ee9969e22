// The node run: pass I keeps the nodes at the head of the file (ids,
// coordinates, the tags of tagged nodes and where their end tags were), and
// passes II and V take them from memory instead of parsing them again. The
// nodes are most of an OpenStreetMap file, and after pass I nothing in them
// but their coordinates and tags is read.

#include <algorithm>
#include <new>

#include "import/osm/detail/osm_reader.h"

namespace osm_detail {

namespace {

void dropRun(OsmNodeRun& run) {
  run = OsmNodeRun{};
  run.plain = false;
}

void recordNode(OsmReader& r, bool inside) {
  OsmNodeRun& run = r.nodeRun;
  if (run.count == 0) run.wrap = r.wrap;
  if (run.chunks.empty() || run.chunks.back().size() == OsmNodeRun::kBlock) {
    run.inside.reserve(run.chunks.size() + 1);
    run.chunks.emplace_back();
    run.chunks.back().reserve(OsmNodeRun::kBlock);
    run.inside.push_back(0);
  }
  OsmNodeRun::Block& block = run.chunks.back();
  run.pagesAhead.beforeWrite(block.data() + block.size(), block.data() + block.capacity());
  block.push_back({r.nodeId, r.nodeLat, r.nodeLon});
  run.inside.back() += inside;
  if (r.tags.Count() > 0) {
    for (std::size_t i = 0; i < r.tags.Count(); ++i) {
      run.tagText.append(r.tags.KeyAt(i)).push_back('\0');
      run.tagText.append(r.tags.ValueAt(i)).push_back('\0');
    }
    run.tagged.push_back({r.nodeId, run.count, r.lineNumber(), r.byteIndex(), run.tagText.size()});
  }
  run.lastId = r.nodeId;
  ++run.count;
}

}  // namespace

void recordRunStart(OsmReader& r, int kind) {
  OsmNodeRun& run = r.nodeRun;
  if (run.closed || !run.plain) return;
  if (kind == kElemNode && !run.open) {
    run.open = true;
    run.startOffset = r.byteIndex();
    run.startLine = r.lineNumber();
  }
  if (!run.open) return;
  // Passes II and V act on nodes, ways and relations only: anything else in
  // the run (bounds, unknown elements, a node's children but its tags) they
  // only count on the element stack, which pass I has checked.
  const bool element = kind == kElemNode || kind == kElemWay || kind == kElemRelation;
  if (!element) return;
  if (r.depth != 2) {
    dropRun(run);
  } else if (kind != kElemNode) {
    run.open = false;
    run.closed = true;
    run.resumeOffset = r.byteIndex();
    run.resumeLine = r.lineNumber();
    r.elementTape.open = true;
  }
}

// At a node's end tag, before its tags are cleared; inside: whether the
// node lies inside the load's bounds.
void recordRunNode(OsmReader& r, bool inside) {
  if (!r.nodeRun.open || !r.nodeRun.plain) return;
  try {
    recordNode(r, inside);
  } catch (const std::bad_alloc&) {
    dropRun(r.nodeRun);  // the passes parse the nodes again instead
  }
}

bool forEachRunNode(OsmReader& r, std::FILE* file, const RunNodeVisit& visit, bool releaseBlocks, bool taggedOnly,
                    std::uint64_t alsoVisit) {
  OsmNodeRun& run = r.nodeRun;
  std::size_t nextTagged = 0, tagsBegin = 0;
  // Blocks may hold fewer nodes than kBlock (parts of the file recorded
  // apart); once freed, a node's coordinates are null.
  std::size_t block = 0, inBlock = 0;
  std::uint64_t i = 0;
  // Moves past the blocks whose nodes were all passed (freeing them).
  const auto leaveDoneBlocks = [&] {
    while (block < run.chunks.size() && inBlock >= run.chunks[block].size()) {
      if (releaseBlocks) releaseStorage(run.chunks[block]);
      ++block;
      inBlock = 0;
    }
  };
  // Steps over n nodes.
  const auto skip = [&](std::uint64_t n) {
    while (n > 0) {
      leaveDoneBlocks();
      if (block >= run.chunks.size()) return;
      const std::uint64_t taken = std::min<std::uint64_t>(n, run.chunks[block].size() - inBlock);
      inBlock += static_cast<std::size_t>(taken);
      n -= taken;
    }
  };
  try {
    for (; i < run.count; ++i) {
      if (taggedOnly) {
        // The untagged nodes before the next node visited only step the
        // progress.
        std::uint64_t stop = nextTagged < run.tagged.size() ? run.tagged[nextTagged].ordinal : run.count;
        if (alsoVisit >= i) stop = std::min(stop, alsoVisit);
        stop = std::min(stop, run.count);
        skip(stop - i);
        for (; i < stop; ++i) r.progress.Step();
        if (i == run.count) break;
      }
      leaveDoneBlocks();
      const OsmNodeRun::Node* node =
          block < run.chunks.size() && inBlock < run.chunks[block].size() ? &run.chunks[block][inBlock] : nullptr;
      ++inBlock;
      const OsmNodeRun::Tagged* tagged = nullptr;
      if (nextTagged < run.tagged.size() && run.tagged[nextTagged].ordinal == i) tagged = &run.tagged[nextTagged++];
      if (taggedOnly && !tagged && i != alsoVisit) {
        r.progress.Step();
        continue;
      }
      r.tags.Clear();
      if (tagged) {
        for (std::size_t at = tagsBegin; at < tagged->tagsEnd;) {
          const char* key = run.tagText.data() + at;
          const char* value = key + std::char_traits<char>::length(key) + 1;
          r.tags.Add(key, value);
          at = static_cast<std::size_t>(value - run.tagText.data()) + std::char_traits<char>::length(value) + 1;
        }
        tagsBegin = tagged->tagsEnd;
        r.replaying = true;
        r.replayLine = tagged->line;
        r.replayOffset = tagged->offset;
      }
      visit(node, tagged);
      r.replaying = false;
    }
  } catch (const OsmStop& stop) {
    // An untagged node's place was not kept: the file is read up to it.
    if (!r.replaying && !r.locateNodeEnd(file, i, &r.replayLine, &r.replayOffset)) r.replayLine = 0;
    r.replaying = true;
    r.reportStop(stop.message.empty() ? " " : stop.message);
    r.replaying = false;
    return false;
  } catch (...) {
    r.replaying = false;
    throw;
  }
  return true;
}

}  // namespace osm_detail
