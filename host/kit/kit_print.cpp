// The kit's formatter: "%d", "%s" and "%%", into a bounded buffer or onto a channel.
#include <cstring>

#include "host/kit/kit.h"
#include "host/kit/kit_internal.h"

// Takes the next length bytes of output; false stops the formatting.
typedef bool (*EmitFn)(void* context, const char* bytes, size_t length);

// Writes value in decimal into digits (at least 12 bytes); returns the number of bytes.
static size_t FormatDecimal(int32_t value, char* digits)
{
    // Through the unsigned magnitude, so that INT32_MIN needs no special case.
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char reversed[10];
    size_t n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t length = 0;
    if (value < 0)
        digits[length++] = '-';
    while (n > 0)
        digits[length++] = reversed[--n];
    return length;
}

// Walks format, emitting literal runs and directive values. A directive takes the next
// value; a value of the other kind, or no value left, prints nothing. Any other byte
// after '%' is copied as it is, with the '%', and takes no value.
static bool Format(const char* format, const PrintArg* args, size_t count, EmitFn emit,
                   void* context)
{
    if (format == nullptr)
        return true;
    size_t used = 0;
    const char* run = format;
    const char* p = format;
    while (*p != '\0') {
        if (p[0] != '%' || (p[1] != 'd' && p[1] != 's' && p[1] != '%')) {
            p++;
            continue;
        }
        if (p > run && !emit(context, run, static_cast<size_t>(p - run)))
            return false;
        const char directive = p[1];
        p += 2;
        run = p;
        if (directive == '%') {
            if (!emit(context, "%", 1))
                return false;
            continue;
        }
        if (args == nullptr || used >= count)
            continue;
        const PrintArg& arg = args[used++];
        if (directive == 'd' && arg.kind == PrintArg::kInt) {
            char digits[12];
            if (!emit(context, digits, FormatDecimal(arg.intValue, digits)))
                return false;
        } else if (directive == 's' && arg.kind == PrintArg::kString &&
                   arg.stringValue != nullptr) {
            if (!emit(context, arg.stringValue, std::strlen(arg.stringValue)))
                return false;
        }
    }
    if (p > run)
        return emit(context, run, static_cast<size_t>(p - run));
    return true;
}

// ---- into a buffer ----------------------------------------------------------------------

struct BufferSink {
    char* buffer;
    size_t room; // bytes that may still be written before the NUL
    size_t used;
};

static bool EmitToBuffer(void* context, const char* bytes, size_t length)
{
    BufferSink* sink = static_cast<BufferSink*>(context);
    const size_t n = length < sink->room ? length : sink->room;
    std::memcpy(sink->buffer + sink->used, bytes, n);
    sink->used += n;
    sink->room -= n;
    return n == length; // full: the rest cannot fit
}

uint32_t FormatToBuffer(char* buffer, size_t capacity, const char* format, const PrintArg* args,
                        size_t count)
{
    if (buffer == nullptr || capacity == 0)
        return 0;
    BufferSink sink = {buffer, capacity - 1, 0};
    Format(format, args, count, EmitToBuffer, &sink);
    buffer[sink.used] = '\0';
    return static_cast<uint32_t>(sink.used);
}

// ---- onto a channel ---------------------------------------------------------------------

static bool EmitToChannel(void* context, const char* bytes, size_t length)
{
    return ChannelWrite(static_cast<Channel*>(context), bytes, length);
}

int32_t FormatToChannel(Channel* channel, const char* format, const PrintArg* args, size_t count)
{
    if (channel == nullptr)
        return -1;
    return Format(format, args, count, EmitToChannel, channel) ? 0 : -1;
}
