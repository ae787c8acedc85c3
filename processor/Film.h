#pragma once
// The film emulation of one image: "Film Filter", the base chain and then the post chain, each
// run in place on the filter's working texture, both driven by one State. With a destination of
// the source's description that texture is the destination itself: the base chain reads the
// source and writes the destination, and the post chain works on the destination in place. With
// the source as its destination the whole film works in place on that texture (only where the
// output blend does not read the unprocessed image, rules::reads_unprocessed_image).
#include "gpu/Filter.h"
#include "gpu/ViewPortHolder.h"
#include "state/State.h"

#include <memory>
#include <string>

namespace lumivant::processor {

class Base;
class Post;

class Film : public Filter {
public:
    Film(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
         std::shared_ptr<TextureHolder> destination, std::shared_ptr<ViewPortHolder> viewport,
         bool wait_until_completed = false, const std::string& library_path = {});
    ~Film() override;

    // Refreshes the base chain, then the post chain.
    void update(const State& state);
    // Also the unprocessed image of the output blend.
    void set_source(const std::shared_ptr<TextureHolder>& source) override;

    using Filter::process;
    // Runs the chains; afterwards programs built from source for this render have their binaries
    // stored in the background (where the device uses the binary cache).
    void process(bool in_place) override;

    const std::shared_ptr<Base>& base() const { return base_; }
    const std::shared_ptr<Post>& post() const { return post_; }

private:
    std::shared_ptr<Base> base_;
    std::shared_ptr<Post> post_;
};

} // namespace lumivant::processor
