/*
 * Builds scripted replies: each factory starts from a default reply and sets the few fields its
 * behaviour needs, which HttpServer::serve() later acts on. Byte positions go into signed fields
 * where a negative value means off, so an afterBytes of 0 still stalls or resets, before any body
 * byte is sent.
 */
#include "loopbackhttp/httpreply.h"

namespace loopback {

HttpReply HttpReply::withStatus(int code, std::string body)
{
    HttpReply reply;
    reply.status = code;
    reply.body = std::move(body);
    return reply;
}

HttpReply HttpReply::text(std::string body, const std::string& contentType)
{
    HttpReply reply;
    reply.body = std::move(body);
    reply.header("Content-Type", contentType);
    return reply;
}

HttpReply HttpReply::stalled(std::string body, std::size_t afterBytes)
{
    HttpReply reply;
    reply.body = std::move(body);
    reply.stallAfter = static_cast<long long>(afterBytes);
    return reply;
}

// With a 10-byte body and an announcedLength of 20 the client is promised 20 bytes, gets 10 and
// then sees the connection end.
HttpReply HttpReply::truncated(std::string body, std::size_t announcedLength)
{
    HttpReply reply;
    reply.body = std::move(body);
    reply.contentLength = static_cast<long long>(announcedLength);
    return reply;
}

HttpReply HttpReply::drip(std::string body, std::size_t bytes, std::chrono::milliseconds interval)
{
    HttpReply reply;
    reply.body = std::move(body);
    reply.dripBytes = bytes;
    reply.dripInterval = interval;
    return reply;
}

HttpReply HttpReply::held(std::string body, std::size_t afterBytes, std::shared_ptr<std::atomic<bool>> release)
{
    HttpReply reply = stalled(std::move(body), afterBytes);
    reply.release = std::move(release);
    return reply;
}

HttpReply HttpReply::reset(std::string body, std::size_t afterBytes)
{
    HttpReply reply;
    reply.body = std::move(body);
    reply.resetAfter = static_cast<long long>(afterBytes);
    return reply;
}

HttpReply HttpReply::huge(long long bytes, bool announced)
{
    HttpReply reply;
    reply.fillBytes = bytes;
    reply.announceLength = announced;
    reply.header("Content-Type", "application/octet-stream");
    return reply;
}

// Appends without looking for an earlier header of that name, so duplicates all go out in call
// order. Returns the reply for chaining.
HttpReply& HttpReply::header(const std::string& name, const std::string& value)
{
    headers.emplace_back(name, value);
    return *this;
}

} // namespace loopback
