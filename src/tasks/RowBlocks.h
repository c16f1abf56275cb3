#pragma once
// A long list held in blocks of at most kBlockRows elements. Appending never
// moves what is there (no reallocation of the whole list), and erasing a run
// moves at most a block's worth of elements plus the block table, so a change
// to a list of 100,000 rows stays cheap.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace vornix {

template <typename T>
class RowBlocks {
public:
    static constexpr std::size_t kBlockRows = 1024;

    RowBlocks() = default;
    explicit RowBlocks(std::vector<T> items)
    {
        for (T& item : items)
            push_back(std::move(item));
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t i)
    {
        const auto [block, offset] = Locate(i);
        return blocks_[block][offset];
    }
    const T& operator[](std::size_t i) const
    {
        const auto [block, offset] = Locate(i);
        return blocks_[block][offset];
    }

    void push_back(T value)
    {
        if (blocks_.empty() || blocks_.back().size() >= kBlockRows) {
            starts_.push_back(size_);
            blocks_.emplace_back().reserve(kBlockRows);
        }
        blocks_.back().push_back(std::move(value));
        ++size_;
    }

    // Removes the elements first .. last - 1; the others keep their order.
    void erase(std::size_t first, std::size_t last)
    {
        last = std::min(last, size_);
        if (first >= last)
            return;
        auto [block, offset] = Locate(first);
        std::size_t left = last - first;
        while (left > 0) {
            std::vector<T>& b = blocks_[block];
            const std::size_t n = std::min(left, b.size() - offset);
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(offset),
                    b.begin() + static_cast<std::ptrdiff_t>(offset + n));
            left -= n;
            if (b.empty())
                blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block));
            else
                ++block;
            offset = 0;
        }
        size_ -= last - first;
        // Blocks left small by erasing join a neighbour, so the table stays
        // short however the list was thinned out.
        const std::size_t at = std::min(block, blocks_.size());
        if (at < blocks_.size())
            JoinWithNext(at);
        if (at > 0)
            JoinWithNext(at - 1);
        Restart();
    }

    void clear()
    {
        blocks_.clear();
        starts_.clear();
        size_ = 0;
    }

    // As std::partition_point over the whole list: the first index whose
    // element is not `before` (the list holds those that are first).
    template <typename Pred>
    std::size_t PartitionPoint(Pred before) const
    {
        const auto block = std::partition_point(blocks_.begin(), blocks_.end(),
                                                [&](const std::vector<T>& b) { return before(b.back()); });
        if (block == blocks_.end())
            return size_;
        const std::size_t b = static_cast<std::size_t>(block - blocks_.begin());
        return starts_[b] + static_cast<std::size_t>(std::partition_point(block->begin(), block->end(), before) -
                                                     block->begin());
    }

    // The first index in first .. end - 1 whose element `hit` accepts, or end.
    // Walks the blocks themselves: no lookup per element.
    template <typename Hit>
    std::size_t FindFrom(std::size_t first, std::size_t end, Hit&& hit) const
    {
        const std::size_t last = std::min(end, size_);
        if (first >= last)
            return end;
        auto [block, offset] = Locate(first);
        for (std::size_t index = first; index < last; ++block, offset = 0) {
            const std::vector<T>& b = blocks_[block];
            const std::size_t stop = std::min(b.size(), offset + (last - index));
            for (std::size_t k = offset; k < stop; ++k, ++index) {
                if (hit(b[k]))
                    return index;
            }
        }
        return end;
    }

    std::size_t BlockCount() const { return blocks_.size(); }

private:
    std::pair<std::size_t, std::size_t> Locate(std::size_t i) const
    {
        const std::size_t block =
            static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
        return {block, i - starts_[block]};
    }

    void JoinWithNext(std::size_t block)
    {
        if (block + 1 >= blocks_.size() || blocks_[block].size() + blocks_[block + 1].size() > kBlockRows)
            return;
        std::vector<T>& into = blocks_[block];
        for (T& item : blocks_[block + 1])
            into.push_back(std::move(item));
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block + 1));
    }

    void Restart()
    {
        starts_.resize(blocks_.size());
        std::size_t start = 0;
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            starts_[b] = start;
            start += blocks_[b].size();
        }
    }

    std::vector<std::vector<T>> blocks_;
    std::vector<std::size_t> starts_;  // index of each block's first element
    std::size_t size_ = 0;
};

}  // namespace vornix
