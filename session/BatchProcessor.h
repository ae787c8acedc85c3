#pragma once
// Writes full-size results of a batch request into its destination folder: each image is loaded,
// cropped, given its raw tone (raw files only), converted into the working colour space and, when
// it has an edit, run through the film process, then written as an 8-bit JPEG or TIFF named after
// the source ("_1", "_2", ... when the name is taken).
//
// One worker thread per run works through the images; the GUI thread watches it through lock-free
// reads (the progress dialog polls them) and may ask it to stop between images. Each run owns its
// request copy, counters and flags, so a run started right after another never shares them; start()
// first waits for the previous worker to end (it has finished or stopped by then, since the
// progress dialog closes only then, so the wait is short).
//
//   BatchProcessor& batch = BatchProcessor::instance();
//   batch.start(request);               // returns at once
//   while (!batch.isFinished() && !batch.isStopped()) { ... batch.currentIndex() ... }
//
// An image that could not be written (unreadable, a crop, tone or colour failure, a film process
// that did not run, a failed write) is logged with "Batch Process error" at "*ERROR*" "[Thumbuilder]"
// (a failed write by save_image too), counted in failedCount(), kept with its reason in failures()
// for the user, and the run goes on. An image whose film process did not run is never written as a
// black picture.
#include "app/BackgroundWork.h"
#include "session/BatchFailures.h"
#include "session/BatchJob.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

class BatchProcessor : public QObject {
public:
    // The application's processor, made on first use.
    static BatchProcessor& instance();

    BatchProcessor() = default;
    // Waits for a worker still running.
    ~BatchProcessor() override;
    BatchProcessor(const BatchProcessor&) = delete;
    BatchProcessor& operator=(const BatchProcessor&) = delete;

    // Waits for the previous run's worker, then starts a worker over a copy of the request.
    // GUI thread (or whichever one thread drives the processor).
    void start(const BatchRequest& request);
    // Blocks until the current worker has ended.
    void waitForWorker();

    // Of the current (or last) run; lock-free. Before any run: 0, 0, finished, not stopped.
    int currentIndex() const;
    int jobCount() const;
    bool isFinished() const; // the index reached the job count
    bool isStopped() const;  // the worker ended the run on a stop request
    int failedCount() const; // images of the run that were not written
    // Those images with the reason each was not written, in run order. Any thread.
    std::vector<BatchFailure> failures() const;
    void requestStop();      // honoured between images
    std::string destinationDir() const;

    // "tiff" for "tiff", "jpg" for "jpeg" and for anything else.
    static std::string fileExtension(const std::string& exportFormat);
    // The destination folder joined with the source's stem and the extension; when a file or folder
    // of that name exists, stem + "_1", "_2", ... : the first name free on the disk now.
    static std::string outputPath(const BatchJob& job, const std::string& destinationDir,
                                  const std::string& exportFormat);

protected:
    // The work for one image (its edit state is the run's copy, which the loader and the film
    // process modify). Throws, with the reason in words, when the image was not written: the
    // caller logs and counts it (a false return counts too, without a reason of its own).
    // `commandQueue` may be null (no device).
    virtual bool processImage(BatchJob& job, const std::string& destinationDir, const std::string& exportFormat,
                              const void* commandQueue);

private:
    struct Run;
    void run(const std::shared_ptr<Run>& run);

    std::shared_ptr<Run> run_; // the current or last run; replaced by start() only
    BackgroundJob worker_; // a job of the program's owner of background work
};

} // namespace lumivant
