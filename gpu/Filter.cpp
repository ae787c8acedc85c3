/*
 * Runs a list of kernels and nested filters as one chain, handing each enabled item the previous
 * result as its source. Before the loop, process(bool) chooses where results go: straight into the
 * destination, in place on one texture, or alternately into two pooled textures. The loop then
 * runs the items, giving way between them to more urgent work, and a final copy delivers the
 * result if it did not land in the destination. Afterwards the items and the chain let go of their
 * textures. All state except the name sits in one shared object, so copies of a filter act on the
 * same chain.
 */
#include "gpu/Filter.h"

#include "gpu/LaunchPriority.h"

#include "gpu/MemoryPool.h"
#include "gpu/PassKernel.h"

#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace lumivant {

namespace impl {

// One step of the chain. add() fills either kernel or filter and leaves the other empty. emplace
// is passed to a nested filter as its in_place argument and has no effect on how a kernel runs.
struct Item {
    std::shared_ptr<lumivant::Kernel> kernel;
    std::shared_ptr<lumivant::Filter> filter;
    bool enabled = true;
    bool emplace = false;
};

class FilterImlp {
public:
    const void* command_queue = nullptr;
    std::shared_ptr<TextureHolder> source;
    std::shared_ptr<TextureHolder> destination;
    bool wait_until_completed = false;
    std::string library_path;
    std::vector<std::shared_ptr<Item>> items;
    // The targets of even and odd steps. Both slots hold the same texture when the chain works in
    // place or through the destination.
    std::shared_ptr<TextureHolder> pair[2];
};

} // namespace impl

Filter::Filter(const void* command_queue, std::shared_ptr<TextureHolder> source,
               std::shared_ptr<TextureHolder> destination, bool wait_until_completed, const std::string& library_path)
    : impl_(std::make_shared<impl::FilterImlp>()) {
    impl_->command_queue = command_queue;
    impl_->source = std::move(source);
    impl_->destination = std::move(destination);
    impl_->wait_until_completed = wait_until_completed;
    impl_->library_path = library_path;
}

// Only the name is separate afterwards: adding an item, switching one or setting a texture through
// either object shows in both.
Filter::Filter(const Filter& other) : std::enable_shared_from_this<Filter>(), name(other.name), impl_(other.impl_) {}

Filter::~Filter() = default;

void Filter::process() {
    process(false);
}

void Filter::process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
                     bool in_place) {
    set_source(source);
    set_destination(destination);
    process(in_place);
}

namespace {
// Whether each enabled item after the first enabled one is a filter run in place on its target.
template <typename Items>
bool later_items_in_place(const Items& items) {
    // The first enabled item may be of either sort, since it reads the source and writes the
    // target. A chain with one enabled item, or none, therefore passes.
    bool first = true;
    for (const auto& item : items) {
        if (!item->enabled)
            continue;
        if (!first && (item->kernel || !item->emplace))
            return false;
        first = false;
    }
    return true;
}
} // namespace

void Filter::copy(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to) {
    PassKernel pass(impl_->command_queue, from, to, impl_->wait_until_completed, impl_->library_path);
    pass.process();
}

void Filter::process(bool in_place) {
    auto& d = *impl_;
    if (!d.source) {
        // Without a source the run ends quietly, even for a chain that would otherwise throw for
        // want of a destination.
        return;
    }
    if (d.items.empty()) {
        if (d.destination && d.source != d.destination) {
            copy(d.source, d.destination);
        }
        return;
    }
    if (!d.destination && !in_place) {
        throw std::runtime_error("Filter[" + get_name() + "] has no destination texture");
    }

    auto current = d.source;
    TextureDesc desc = d.destination ? d.destination->get_desc() : d.source->get_desc();
    // When every enabled item after the first works in place on its target, the first writes the
    // destination and the rest work on it: no image-sized texture of the chain's own.
    const bool through_destination = !in_place && d.destination && d.destination != d.source &&
                                     d.destination->get_desc() == d.source->get_desc() && later_items_in_place(d.items);
    if (through_destination) {
        d.pair[0] = d.destination;
        d.pair[1] = d.destination;
    } else if (in_place) {
        // With a destination of its own, the first item still reads the source and writes the
        // destination; later items then read and write the destination.
        const auto& target = d.destination ? d.destination : d.source;
        d.pair[0] = target;
        d.pair[1] = target;
    } else {
        // The intermediate textures take the source's description when it is the smaller one, so
        // the chain works at that size and the final copy brings the result to the destination.
        if (d.source->get_length() < d.destination->get_length()) {
            desc = d.source->get_desc();
        }
        if (!d.pair[0] || d.pair[0]->get_desc() != desc) {
            desc.mem_flags = 8;
            desc.label = "Filter[" + get_name() + "] ping texture";
            d.pair[0] = MemoryPool::instance().texture(d.command_queue, desc);
        }
    }

    bool needs_copy = true;
    bool ended_early = false; // a superseded run ends before its next item
    // Counts the steps run, not the positions in the list, so disabled items do not upset the
    // alternation of the two textures.
    std::size_t n = 0;
    for (std::size_t index = 0; index < d.items.size(); ++index) {
        const auto& item = d.items[index];
        if (!item->enabled) {
            continue;
        }
        std::shared_ptr<TextureHolder> target = d.pair[n % 2];
        if (through_destination) {
            // Cleared here and not before the loop, so that a chain with every item disabled still
            // copies its source to the destination.
            needs_copy = false;
        } else if (n + 1 == d.items.size() && d.destination && d.destination->get_desc() == d.source->get_desc()) {
            // Reached when no item was skipped or fused. Three enabled items go source to ping,
            // ping to pong, pong to destination; with the second disabled, n is 1 at the last
            // item, which writes pong and leaves the rest to the copy.
            target = d.destination;
            needs_copy = false;
        } else if (!target || target->get_desc() != desc) {
            desc.mem_flags = 8;
            desc.label = "Filter[" + get_name() + "] pong texture";
            // The second texture is requested only when a step needs it, so a chain that runs a
            // single step does without it.
            d.pair[1] = MemoryPool::instance().texture(d.command_queue, desc);
            target = d.pair[1];
        }
        // Between items no lock is held: a background run may give way here, and a superseded
        // run ends here (launch_priority).
        if (!launch_priority::await_turn()) {
            ended_early = true;
            break;
        }
        if (const std::size_t after = run_together(index, current, target); after > index) {
            // The loop's own increment moves on to `after`: a return of 4 from index 2 means items
            // 2 and 3 have run, and item 4 is next. The fused run counts as one step in n because
            // it wrote one target.
            index = after - 1;
        } else if (item->kernel) {
            item->kernel->process(current, target);
        } else {
            item->filter->process(current, target, item->emplace);
        }
        current = target;
        ++n;
    }
    // A chain run in place on its destination with nothing enabled leaves it as it is.
    if (!ended_early && !(in_place && n > 0) && d.destination && needs_copy && current != d.destination &&
        launch_priority::await_turn()) {
        copy(current, d.destination);
    }
    // Items hold what they were handed only while the chain runs, so that the intermediate
    // textures go back to the memory pool now (the next run hands every item its textures again).
    for (const auto& item : d.items) {
        if (!item->enabled) {
            continue;
        }
        if (item->kernel) {
            // The qualified calls bypass overrides in derived classes, so only the base class's
            // texture is cleared.
            item->kernel->Kernel::set_source(nullptr);
            item->kernel->Kernel::set_destination(nullptr);
        } else {
            item->filter->Filter::set_source(nullptr);
            item->filter->Filter::set_destination(nullptr);
        }
    }
    d.pair[0].reset();
    d.pair[1].reset();
}

std::size_t Filter::run_together(std::size_t index, const std::shared_ptr<TextureHolder>&,
                                 const std::shared_ptr<TextureHolder>&) {
    return index;
}

const std::shared_ptr<TextureHolder>& Filter::get_source() const {
    return impl_->source;
}

const std::shared_ptr<TextureHolder>& Filter::get_destination() const {
    return impl_->destination;
}

void Filter::set_source(const std::shared_ptr<TextureHolder>& source) {
    impl_->source = source;
}

void Filter::set_destination(const std::shared_ptr<TextureHolder>& destination) {
    impl_->destination = destination;
}

Filter& Filter::add(const std::shared_ptr<Kernel>& kernel, bool enabled, bool emplace) {
    impl_->items.push_back(std::make_shared<impl::Item>(impl::Item{kernel, nullptr, enabled, emplace}));
    return *this;
}

Filter& Filter::add(const std::shared_ptr<Filter>& filter, bool enabled, bool emplace) {
    impl_->items.push_back(std::make_shared<impl::Item>(impl::Item{nullptr, filter, enabled, emplace}));
    return *this;
}

bool Filter::set_enabled(int index, bool enabled) {
    if (index < 0 || static_cast<std::size_t>(index) >= impl_->items.size()) {
        return false;
    }
    impl_->items[static_cast<std::size_t>(index)]->enabled = enabled;
    return true;
}

bool Filter::set_enabled(const std::shared_ptr<Kernel>& kernel, bool enabled) {
    return set_enabled(index_of(kernel), enabled);
}

int Filter::index_of(const std::shared_ptr<Kernel>& kernel) const {
    for (std::size_t i = 0; i < impl_->items.size(); ++i) {
        // Testing the stored kernel first keeps an empty argument from matching a nested filter's
        // item. A kernel added twice is found at its first position, so set_enabled by kernel
        // switches only that one.
        if (impl_->items[i]->kernel && impl_->items[i]->kernel == kernel) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::size_t Filter::item_count() const {
    return impl_->items.size();
}

std::shared_ptr<Kernel> Filter::kernel_at(std::size_t index) const {
    // Empty both for a nested filter and for an index past the end; compare with item_count() to
    // tell them apart.
    return index < impl_->items.size() ? impl_->items[index]->kernel : nullptr;
}

bool Filter::is_enabled(std::size_t index) const {
    return index < impl_->items.size() && impl_->items[index]->enabled;
}

const void* Filter::get_command_queue() const {
    return impl_->command_queue;
}

std::string Filter::get_name() const {
    // typeid names the base class here, so an unnamed subclass also reports Filter, in the
    // compiler's own spelling.
    return name.empty() ? typeid(Filter).name() : name;
}

} // namespace lumivant
