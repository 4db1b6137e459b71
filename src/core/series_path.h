// The series on the way down a recursive walk (copy/deep, bind, copying a function body),
// so that a block met again on its own path, one that contains itself, is handled once.
// Asking whether a series is on the path looks at no more than kShallow links; a deeper
// path is also kept in a hash table, so a walk over n nested blocks stays linear instead
// of checking every enclosing block at every level.
#pragma once

#include <unordered_map>

#include "core/series.h"

class SeriesPath {
  public:
    // What the walk keeps for its whole path (one per walk, on the walker's stack).
    using Deep = std::unordered_map<const Series*, const SeriesPath*>;

    // The top of a walk.
    SeriesPath(const Series* s, Deep* deep, void* payload = nullptr)
        : series_(s), outer_(nullptr), depth_(0), deep_(deep), payload_(payload) {}
    // One level below `outer`.
    SeriesPath(const Series* s, const SeriesPath* outer, void* payload = nullptr)
        : series_(s),
          outer_(outer),
          depth_(outer->depth_ + 1),
          deep_(outer->deep_),
          payload_(payload) {
        if (depth_ == kShallow + 1) {
            for (const SeriesPath* p = this; p; p = p->outer_) deep_->emplace(p->series_, p);
        } else if (depth_ > kShallow + 1) {
            deep_->emplace(series_, this);
        }
    }
    ~SeriesPath() {
        if (depth_ == kShallow + 1)
            deep_->clear();  // everything deeper has left already
        else if (depth_ > kShallow + 1)
            deep_->erase(series_);
    }
    SeriesPath(const SeriesPath&) = delete;
    SeriesPath& operator=(const SeriesPath&) = delete;

    // The level of this path (this one or above) that walks `s`, or null.
    const SeriesPath* find(const Series* s) const {
        if (depth_ > kShallow) {
            auto hit = deep_->find(s);
            return hit == deep_->end() ? nullptr : hit->second;
        }
        for (const SeriesPath* p = this; p; p = p->outer_)
            if (p->series_ == s) return p;
        return nullptr;
    }
    void* payload() const { return payload_; }

  private:
    static constexpr int kShallow = 48;
    const Series* series_;
    const SeriesPath* outer_;
    int depth_;
    Deep* deep_;
    void* payload_;
};
