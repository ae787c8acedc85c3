#pragma once
// An ordered chain of kernels and nested filters run from one source texture to one destination.
// Items alternate between two intermediate textures (ping and pong) made for the run; the last
// item of a fully enabled chain writes straight into the destination when source and destination
// have equal descriptions, otherwise a PassKernel copies the result. In place, every item writes
// into the destination. Copies share the chain and the textures.
#include "gpu/Kernel.h"
#include "gpu/TextureHolder.h"

#include <memory>
#include <string>

namespace lumivant {

namespace impl {
class FilterImlp;
}

class Filter : public std::enable_shared_from_this<Filter> {
public:
    Filter(const void* command_queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
           bool wait_until_completed = false, const std::string& library_path = {});
    Filter(const Filter& other);
    Filter& operator=(const Filter&) = delete;
    virtual ~Filter();

    virtual void process();
    virtual void process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
                         bool in_place);
    // Runs the chain. A non-empty chain without a destination throws std::runtime_error.
    virtual void process(bool in_place);
    virtual const std::shared_ptr<TextureHolder>& get_source() const;
    virtual const std::shared_ptr<TextureHolder>& get_destination() const;
    virtual void set_source(const std::shared_ptr<TextureHolder>& source);
    virtual void set_destination(const std::shared_ptr<TextureHolder>& destination);

    Filter& add(const std::shared_ptr<Kernel>& kernel, bool enabled = true, bool emplace = false);
    Filter& add(const std::shared_ptr<Filter>& filter, bool enabled = true, bool emplace = false);
    bool set_enabled(int index, bool enabled);
    bool set_enabled(const std::shared_ptr<Kernel>& kernel, bool enabled);
    // Position of the first item holding this very kernel, or -1.
    int index_of(const std::shared_ptr<Kernel>& kernel) const;
    // The items in run order: their count, kernel (empty for a nested filter) and enabled flag.
    std::size_t item_count() const;
    std::shared_ptr<Kernel> kernel_at(std::size_t index) const;
    bool is_enabled(std::size_t index) const;
    const void* get_command_queue() const;
    std::string get_name() const;

protected:
    // Lets a subclass run the enabled items from `index` on as one launch from source into target
    // (a film chain's fused run of pointwise stages). Returns the index after the last item it
    // ran; returning `index` leaves the item to run on its own, as the base filter always does.
    virtual std::size_t run_together(std::size_t index, const std::shared_ptr<TextureHolder>& source,
                                     const std::shared_ptr<TextureHolder>& target);

    std::string name;

private:
    void copy(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to);

    std::shared_ptr<impl::FilterImlp> impl_;
};

} // namespace lumivant
