#pragma once
// The picture of one image file's preview. It loads while the cell is shown: showing it asks its
// list's thumbnail lane for a load on the next turn, if it is still shown then
// (ui/widgets/ThumbnailLoadLane.h), hiding it (the list's band of
// cells scrolled away, the list hidden) withdraws the request, and a reload overtakes the request in
// flight; a result reaches the cell only while its request is the cell's current one.
#include "ui/widgets/DeferredImage.h"

#include "imaging/PreviewImage.h"
#include "state/EditSettings.h"

#include <memory>
#include <string>

namespace lumivant {

class BackgroundLane;

class DeferredImage_Loaded : public DeferredImage {
    Q_OBJECT

public:
    DeferredImage_Loaded(std::string path, const Config& config);
    // Returns at once: its request is withdrawn, and a load still running delivers nothing.
    ~DeferredImage_Loaded() override;

    // Loads again (a delivered picture also drops the file's cached metadata).
    void reload();

    // Set right after construction, before the cell is first shown.
    EditSettings editSettings;
    bool useEditSettings = false;
    std::string projectEntryId;

    const std::string& path() const { return path_; }
    const PreviewImage& result() const { return result_; }

    // The loads of every list asked for and not yet ended.
    static int activeLoads();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void request();
    void withdraw();
    void handleResult(PreviewImage result);

    std::string path_;
    bool wanted_ = true; // the current file's picture has not arrived
    std::weak_ptr<BackgroundLane> asked_; // the lane of the request in flight; expired: none
    PreviewImage result_;
    std::shared_ptr<AsyncState> async_ = std::make_shared<AsyncState>();
};

} // namespace lumivant
