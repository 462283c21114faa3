/*
 * Fetches one URL into memory with libcurl and reports the outcome as a value. fetch_url gets the
 * function table from curl_library, sets up a handle and runs the transfer, during which libcurl
 * calls on_header, on_body and on_progress. These three share one Transfer on fetch_url's stack
 * and leave the body, the validators and the size flag in it. When the transfer ends, the curl
 * code and the HTTP status together decide between fetched, not modified and an error text.
 */
#include "app/fetch.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "core/text.h"

namespace zorp {

namespace {

// Lives for one transfer. The callbacks get its address as a void pointer, so it must not move
// while easy_perform runs.
struct Transfer {
    std::string body;
    long long max_bytes = 0;
    bool too_large = false;
    Validators validators;
    std::FILE* progress = nullptr;
    std::chrono::steady_clock::time_point start, last_shown;
    bool shown = false;
};

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * n;
    // Tested before the append, so the body never grows past the limit. This catches a body whose
    // size was not announced, which CURLOPT_MAXFILESIZE_LARGE cannot stop in advance.
    if (static_cast<long long>(t->body.size() + bytes) > t->max_bytes) {
        t->too_large = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    t->body.append(data, bytes);
    return bytes;
}

bool header_is(std::string_view line, std::string_view name) {
    // The length test comes first, as it makes the index name.size() valid. It also means that a
    // matched line has at least the colon after the name.
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = line[i];
        // Only the line is lowered, so name must be given in lower case. Header names are ASCII
        // and case does not count in them.
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A new status line (after a redirect or a 100 Continue): its headers alone count.
    if (line.starts_with("HTTP/")) t->validators = {};
    // Only for a line that header_is has matched. ETag: "abc" is cut after 5 characters and
    // trimmed to "abc" with its quotes, the form in which If-None-Match sends it back.
    auto value = [&](std::string_view name) { return trim(line.substr(name.size() + 1)); };
    if (header_is(line, "etag")) t->validators.etag = value("etag");
    if (header_is(line, "last-modified")) t->validators.last_modified = value("last-modified");
    // Any other count would make libcurl end the transfer, so lines of no interest are reported as
    // taken too.
    return size * n;
}

// Units are powers of 1000, each kept up to 10 of the next: 9999 gives "9999 B", 25000 gives "25
// kB" and 12500000 gives "12.5 MB".
std::string size_text(double bytes) {
    char buf[32];
    if (bytes < 10e3) std::snprintf(buf, sizeof buf, "%.0f B", bytes);
    else if (bytes < 10e6) std::snprintf(buf, sizeof buf, "%.0f kB", bytes / 1e3);
    else std::snprintf(buf, sizeof buf, "%.1f MB", bytes / 1e6);
    return buf;
}

// Returning 0 lets the transfer go on; another value would abort it.
int on_progress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    const auto at = std::chrono::steady_clock::now();
    // libcurl calls this often, so at most one call in 200 ms gets further. last_shown begins at
    // the start time, and a transfer shorter than half a second draws nothing.
    if (at - t->last_shown < std::chrono::milliseconds(200)) return 0;
    t->last_shown = at;
    const double seconds = std::chrono::duration<double>(at - t->start).count();
    if (seconds < 0.5) return 0;
    // The carriage return goes back over the line drawn before, and the blanks at the end cover
    // what a longer text left there.
    std::fprintf(t->progress, "\r  %s, %s/s   ", size_text(double(now)).c_str(),
                 size_text(seconds > 0 ? double(now) / seconds : 0).c_str());
    std::fflush(t->progress);
    t->shown = true;
    return 0;
}

// libcurl is loaded when the first fetch starts, not with the program:
// linked in, it and the TLS libraries it brings add some 6 MB to every run
// of the interactive program, which never fetches.
struct Curl {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    // As the arguments are variadic, the compiler does not convert them: each must already have
    // the type that the option expects, hence 1L and curl_off_t(...) in fetch_url.
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    std::string error;  // why it could not be loaded
};

const Curl& curl_library() {
    // One table for the whole process, filled once even if several threads ask at the same time. A
    // failure is kept as well: later fetches get the same error without a new attempt.
    static Curl c;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = ::dlerror();
            c.error = std::string("libcurl cannot be loaded (install the libcurl4 package)") +
                      (why ? ": " + std::string(why) : std::string());
            return;
        }
        bool ok = true;
        auto get = [&](auto& fn, const char* name) {
            // dlsym returns an untyped pointer, and the cast takes its type from the field being
            // filled. A field and the name given with it must therefore belong to the same
            // function.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            if (!fn) ok = false;
        };
        get(c.global_init, "curl_global_init");
        get(c.easy_init, "curl_easy_init");
        get(c.easy_setopt, "curl_easy_setopt");
        get(c.easy_perform, "curl_easy_perform");
        get(c.easy_getinfo, "curl_easy_getinfo");
        get(c.easy_cleanup, "curl_easy_cleanup");
        get(c.easy_strerror, "curl_easy_strerror");
        get(c.slist_append, "curl_slist_append");
        get(c.slist_free_all, "curl_slist_free_all");
        if (!ok) {
            c.error = "libcurl.so.4 lacks a function this program uses";
            return;
        }
        // Has to come before the first easy_init, and runs only when all the pointers were found.
        // The library is not unloaded afterwards, so they stay valid.
        c.global_init(CURL_GLOBAL_DEFAULT);
    });
    return c;
}

}  // namespace

// Failures come back in r.error. r.status is set only for a fetched body or an unchanged one, so
// in other cases it keeps its initial value.
FetchResult fetch_url(const std::string& url, const Validators& sent, const FetchLimits& limits) {
    FetchResult r;
    const Curl& lib = curl_library();
    if (!lib.error.empty()) {
        r.error = lib.error;
        return r;
    }
    CURL* curl = lib.easy_init();
    if (!curl) {
        r.error = "libcurl could not start";
        return r;
    }
    Transfer t;
    t.max_bytes = limits.max_bytes;
    t.progress = limits.progress;
    t.start = t.last_shown = std::chrono::steady_clock::now();
    // Starts empty so that a test of its first character tells whether libcurl wrote a message.
    // The handle keeps the address, so the buffer must last as long as the handle is in use.
    char error_text[CURL_ERROR_SIZE] = "";
    curl_slist* headers = nullptr;
    // The temporary string may go at once, because slist_append copies it. The result is assigned
    // back since the first append creates the list.
    if (!sent.etag.empty()) headers = lib.slist_append(headers, ("If-None-Match: " + sent.etag).c_str());
    if (!sent.last_modified.empty())
        headers = lib.slist_append(headers, ("If-Modified-Since: " + sent.last_modified).c_str());
    const bool https = url.size() >= 8 && (url.compare(0, 8, "https://") == 0 || url.compare(0, 8, "HTTPS://") == 0);

    lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
    lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // libcurl follows redirects by itself, so the rule must be set here: when https is true, a
    // redirect to plain http is refused.
    lib.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_s);
    lib.easy_setopt(curl, CURLOPT_TIMEOUT, limits.timeout_s);
    // Stops a transfer whose announced size is too large before its body is read.
    lib.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.max_bytes));
    // Keeps libcurl from using signals for its timeouts, which would concern the whole process and
    // not only this fetch.
    lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    lib.easy_setopt(curl, CURLOPT_USERAGENT, "zorp90 (satellite tracker; daily update)");
    lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    lib.easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    lib.easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    if (headers) lib.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!limits.cacert.empty()) lib.easy_setopt(curl, CURLOPT_CAINFO, limits.cacert.c_str());
    if (limits.progress) {
        lib.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        lib.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
        lib.easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    }

    const CURLcode code = lib.easy_perform(curl);
    lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.http_code);
    // Stays -1 when the length is not known, and the message for a cut transfer then leaves it
    // out.
    curl_off_t expected = -1;
    lib.easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    double total = 0;
    lib.easy_getinfo(curl, CURLINFO_TOTAL_TIME, &total);
    r.seconds = total;
    // Taken before the body is moved into the result, and for failed transfers too, where it tells
    // how much had arrived.
    r.bytes = static_cast<long long>(t.body.size());
    // Wipes the progress line with 40 blanks and returns to its start, so the next message does
    // not land on top of it.
    if (t.shown) {
        std::fprintf(t.progress, "\r%40s\r", "");
        std::fflush(t.progress);
    }

    if (code == CURLE_OK) {
        // A 304 is an answer only to a conditional request. Without validators sent there is no
        // earlier copy to keep, and it ends as an error below. A file URL has no HTTP status, so
        // for it 0 stands for success.
        if (r.http_code == 304 && !sent.empty()) {
            r.status = FetchStatus::NotModified;
        } else if (r.http_code == 200 || (r.http_code == 0 && url.compare(0, 7, "file://") == 0) ||
                   (r.http_code == 0 && url.compare(0, 7, "FILE://") == 0)) {
            r.status = FetchStatus::Fetched;
            r.body = std::move(t.body);
            r.validators = std::move(t.validators);
        } else if (r.http_code >= 300 && r.http_code < 400) {
            r.error = "HTTP " + std::to_string(r.http_code) + " (a redirect not followed)";
        } else {
            r.error = "HTTP " + std::to_string(r.http_code);
        }
    } else if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        // Two ways lead here: on_body refused a piece, which libcurl reports as a write error, or
        // the announced size was over the limit. The flag is tested ahead of the general case, so
        // the plain write error does not hide the reason.
        r.error = "larger than the size limit of " + std::to_string(limits.max_bytes) + " bytes";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        // libcurl has one code for both time limits. With no byte and no status received and a
        // message that speaks of connecting, the connection limit is named; "onnect" matches with
        // either a capital or a small c.
        r.error = r.bytes == 0 && r.http_code == 0 && error_text[0] && std::strstr(error_text, "onnect")
                      ? "no connection within " + std::to_string(limits.connect_timeout_s) + " s"
                      : "timed out after " + std::to_string(limits.timeout_s) + " s";
    } else if (code == CURLE_PARTIAL_FILE) {
        // With 500 bytes received of 1200 announced this reads "truncated: 500 bytes of 1200".
        r.error = "truncated: " + std::to_string(r.bytes) + " bytes" +
                  (expected >= 0 ? " of " + std::to_string(expected) : std::string());
    } else if (code == CURLE_TOO_MANY_REDIRECTS) {
        r.error = "more than 5 redirects";
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        r.error = std::string("a protocol not allowed here") + (error_text[0] ? " (" + std::string(error_text) + ")" : "");
    } else {
        r.error = error_text[0] ? std::string(error_text) : std::string(lib.easy_strerror(code));
    }
    if (r.status != FetchStatus::Fetched) r.body.clear();
    // Freed only after the transfer, because the handle uses the list without copying it. A null
    // list is accepted when no header was added.
    lib.slist_free_all(headers);
    lib.easy_cleanup(curl);
    return r;
}

}  // namespace zorp
