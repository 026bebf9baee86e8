// A reply from the server's side of a connection, read by VHttpReplyParser at once and in
// pieces of an arbitrary size, the connection then closed or not. Both readings must agree
// (ended, failure, status, body), a body never passes its cap, and a closed connection always
// ends the reply.
#include <fuzzer/FuzzedDataProvider.h>

#include "VHttpReplyParser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Reading
{
    bool ended;
    QString failure;
    int status;
    QByteArray body;
    bool operator!=(const Reading &o) const
    {
        return ended != o.ended || failure != o.failure || status != o.status || body != o.body;
    }
};

Reading read(const std::string &reply, size_t piece, bool close, qint64 cap)
{
    VHttpReplyParser parser(cap);
    for (size_t at = 0; at < reply.size() && !parser.ended(); at += piece)
        parser.take(reply.data() + at, qint64(std::min(piece, reply.size() - at)));
    if (close)
        parser.close();
    return {parser.ended(), parser.failure(), parser.status(), parser.body()};
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_http_reply: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const qint64 cap = in.ConsumeIntegralInRange<qint64>(0, 4096);
    const size_t piece = in.ConsumeIntegralInRange<size_t>(1, 64);
    const bool close = in.ConsumeBool();
    const std::string reply = in.ConsumeRemainingBytesAsString();
    const Reading whole = read(reply, reply.size() + 1, close, cap);
    if (read(reply, piece, close, cap) != whole)
        fail("the reply reads differently in pieces");
    if (whole.body.size() > cap)
        fail("a body over its cap");
    if (close && !whole.ended)
        fail("a closed connection leaves the reply unended");
    return 0;
}
