#pragma once
// A film chain made from a table of stages (Stage.h). Which stages exist is decided once, in the
// constructor, by each row's built flag: their kernels are made and appended in row order, which
// is the run order, and nothing is added, removed or reordered afterwards. update_stages()
// refreshes every existing stage from a State and switches it by its rule. Consecutive enabled
// pointwise stages (rows with a PointwiseSlot) run as one fused launch (PointwiseRunKernel.h); a
// stage between them that would only copy (Stage::passes_through) does not part them.
#include "gpu/Filter.h"
#include "processor/OutputBlendKernel.h"
#include "processor/Stage.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumivant::processor {

class PointwiseRunKernel;

class Chain : public Filter {
public:
    // The table must outlive the chain (the film chains' tables are static).
    Chain(std::string name, const std::vector<Stage>& stages, const void* command_queue, const State& state,
          std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
          bool wait_until_completed = false, const std::string& library_path = {});
    ~Chain() override;

    // One item of the chain in run order: the slot's name and its enabled flag.
    struct Slot {
        std::string name;
        bool enabled = false;
        bool operator==(const Slot&) const = default;
    };
    std::vector<Slot> slots() const;

    // The blend that follows this chain (the post chain's output blend), which a fused run reaching
    // the end of the chain applies as its last step when blend_in_runs(), marking it applied
    // (OutputBlendKernel::set_applied_by_run). Empty: none. The film filter sets it for a run
    // whose post chain works in place on the base chain's result.
    void set_run_tail(std::shared_ptr<OutputBlendKernel> blend) { run_tail_ = std::move(blend); }

    // The kernel of the named stage; empty when the stage does not exist or is not a K.
    template <typename K = Kernel> std::shared_ptr<K> stage(std::string_view slot) const {
        return std::dynamic_pointer_cast<K>(kernel_of(slot));
    }

protected:
    // For each existing stage in run order: its refresh, then its enabled flag by its rule.
    void update_stages(const State& state, const std::shared_ptr<ViewPortHolder>& viewport);

    // The enabled pointwise stages from the item on, as one launch, when at least two of them
    // follow each other (disabled stages between them are skipped as the filter skips them).
    std::size_t run_together(std::size_t index, const std::shared_ptr<TextureHolder>& source,
                             const std::shared_ptr<TextureHolder>& target) override;

private:
    // Each built row's kernel into kernels_, those made aside (Stage::made_aside) side by side.
    void make_stages(const StageContext& context, const State& state);
    std::shared_ptr<Kernel> kernel_of(std::string_view slot) const;
    // Whether the item runs as part of a fused run: an enabled pointwise stage that changes the image.
    bool fusable_item(std::size_t item) const;

    const std::vector<Stage>& stages_;
    std::vector<std::shared_ptr<Kernel>> kernels_;      // one per row; empty where the stage is not built
    std::vector<std::size_t> item_rows_;                // the row of each filter item
    std::shared_ptr<PointwiseRunKernel> pointwise_run_; // made when two pointwise stages exist
    std::shared_ptr<OutputBlendKernel> run_tail_;
};

} // namespace lumivant::processor
