// The kit's channels: buffered byte streams over files, common to both platforms. The
// files themselves are opened and named by kit_files_*.cpp.
#include <climits>
#include <cstring>

#include "host/kit/kit.h"
#include "host/kit/kit_internal.h"

// A new channel over file, counted; null (and file closed) when out of memory.
static Channel* MakeChannel(FILE* file, OsFileName* tempName)
{
    Channel* channel = static_cast<Channel*>(KitAllocate(sizeof(Channel)));
    if (channel == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    channel->file = file;
    channel->tempName = tempName;
    channel->lastOp = kChannelIdle;
    channel->writeFailed = false;
    gKitLive.channels++;
    return channel;
}

// Writes the pending bytes of file; false when they could not be written, and then they are
// lost. The flush fault stands for a full disk.
static bool Flush(FILE* file)
{
    if (KitFaultHit(kKitFaultFlush))
        return OsFailFlush(file) == 0;
    return std::fflush(file) == 0;
}

// A C stream must be repositioned between a write and a read; the kit does it, so that
// its callers may mix both freely. The pending bytes of a write go first; if they cannot be
// written, or the seek fails, the channel remembers the failed write for its closing.
static bool SwitchTo(Channel* channel, KitChannelOp op)
{
    if (channel->lastOp != kChannelIdle && channel->lastOp != op &&
        ((channel->lastOp == kChannelWriting && !Flush(channel->file)) ||
         std::fseek(channel->file, 0, SEEK_CUR) != 0)) {
        channel->writeFailed = channel->writeFailed || channel->lastOp == kChannelWriting;
        return false;
    }
    channel->lastOp = op;
    return true;
}

bool ChannelWrite(Channel* channel, const void* bytes, size_t length)
{
    if (channel == nullptr || !SwitchTo(channel, kChannelWriting)) {
        if (channel != nullptr)
            channel->writeFailed = true;
        return false;
    }
    // The write fault stands for a full disk: the bytes do not reach the file.
    if (length > 0 &&
        (KitFaultHit(kKitFaultWrite) || std::fwrite(bytes, 1, length, channel->file) != length)) {
        channel->writeFailed = true;
        return false;
    }
    return true;
}

// Closes the stream and releases the channel; deletes the file of a temporary channel.
// 0, or -1 when a write failed or the pending bytes could not be written.
static int32_t Close(Channel* channel)
{
    // The close fault stands for a file system that reports a failed write only at the close.
    const bool faulted = KitFaultHit(kKitFaultClose);
    const bool failed = std::fclose(channel->file) != 0 || faulted || channel->writeFailed;
    if (channel->tempName != nullptr) {
        OsRemoveFile(channel->tempName);
        KitRelease(channel->tempName);
    }
    gKitLive.channels--;
    KitRelease(channel);
    return failed ? -1 : 0;
}

// ---- opening and closing ----------------------------------------------------------------

Channel* MakeTempChannel(int32_t bufferSize)
{
    (void)bufferSize; // the C stream's own buffer serves
    if (KitFaultHit(kKitFaultChannel))
        return nullptr;
    OsFileName* systemName = nullptr;
    FILE* file = OsMakeTempFile(&systemName);
    if (file == nullptr)
        return nullptr;
    Channel* channel = MakeChannel(file, systemName);
    if (channel == nullptr) {
        OsRemoveFile(systemName);
        KitRelease(systemName);
    }
    return channel;
}

void CloseTempChannel(Channel* channel)
{
    if (channel != nullptr)
        Close(channel);
}

Channel* OpenChannel(const FilePath* path, const char* mode)
{
    if (path == nullptr || path->unreachable || mode == nullptr)
        return nullptr;
    const char* systemMode = nullptr;
    if (std::strcmp(mode, "w") == 0)
        systemMode = "wb";
    else if (std::strcmp(mode, "r") == 0)
        systemMode = "rb";
    if (systemMode == nullptr || KitFaultHit(kKitFaultChannel))
        return nullptr;
    FILE* file = OsOpenFile(path->name, systemMode);
    if (file == nullptr)
        return nullptr;
    return MakeChannel(file, nullptr);
}

int32_t CloseChannel(Channel* channel)
{
    if (channel == nullptr)
        return -1;
    return Close(channel);
}

// ---- position and transfer --------------------------------------------------------------

int32_t SeekChannel(Channel* channel, int32_t position, int32_t whence)
{
    if (channel == nullptr || whence < 0 || whence > 2)
        return -1;
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // The pending bytes go first. A C stream drops those it cannot write, so the position
    // can still be set; the channel remembers the loss.
    if (channel->lastOp == kChannelWriting && !Flush(channel->file))
        channel->writeFailed = true;
    channel->lastOp = kChannelIdle;
    return std::fseek(channel->file, position, kWhence[whence]) == 0 ? 0 : -1;
}

int32_t ChannelPosition(Channel* channel)
{
    if (channel == nullptr)
        return -1;
    const long position = std::ftell(channel->file);
    if (position < 0 || position > INT32_MAX)
        return -1;
    return static_cast<int32_t>(position);
}

int32_t ReadChannel(void* buffer, int32_t size, int32_t count, Channel* channel)
{
    if (buffer == nullptr || channel == nullptr || size <= 0 || count <= 0)
        return 0;
    // No channel holds more than INT32_MAX bytes; a larger request is a mistake.
    if (static_cast<int64_t>(size) * count > INT32_MAX || !SwitchTo(channel, kChannelReading))
        return 0;
    return static_cast<int32_t>(
        std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), channel->file));
}

int32_t CopyChannel(Channel* source, Channel* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return 1;
    std::clearerr(source->file);
    if (!SwitchTo(source, kChannelReading))
        return 1;
    char block[16384];
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof block, source->file);
        if (n > 0 && !ChannelWrite(destination, block, n))
            return 1;
        if (n < sizeof block)
            break;
    }
    if (std::ferror(source->file))
        return 1;
    // A full disk shows only when the bytes leave the stream's buffer.
    if (!Flush(destination->file)) {
        destination->writeFailed = true;
        return 1;
    }
    return destination->writeFailed ? 1 : 0;
}

int32_t ChannelFailed(const Channel* channel)
{
    return channel == nullptr || channel->writeFailed ? 1 : 0;
}
