#pragma once

// Where the cover-image downloader's jobs run: the session server's worker in the program,
// a worker of their own in tests. A job drains the downloader's queue (ImageDownloader::Run).

class ImageDownloader;

class ImageJobQueue {
public:
    virtual ~ImageJobQueue() = default;
    // Queues one job that will call downloader->Run() on the worker.
    virtual void QueueJob(ImageDownloader* downloader) = 0;
    // Drops the downloader's queued jobs and waits until none of them runs; after this the
    // worker no longer touches the downloader.
    virtual void RemoveJobs(ImageDownloader* downloader) = 0;
};
