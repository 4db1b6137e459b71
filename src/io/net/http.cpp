// HTTP and HTTPS GET through libcurl, which is opened on first use so that start-up does
// not load it. Certificates and host names are always checked; redirects are followed;
// the body, of any size, is received straight into the result.
#include <curl/curl.h>

#include <cstdlib>
#include <string>

#include "core/shared_library.h"
#include "io/net/body.h"
#include "io/net/net_clients.h"

namespace {

struct CurlApi {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) setopt;
    decltype(&::curl_easy_perform) perform;
    decltype(&::curl_easy_getinfo) getinfo;
    decltype(&::curl_easy_reset) reset;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free;
};

SharedLibrary g_libcurl(TAVOK_LIBCURL_SONAME);

const CurlApi* curl_api() {
    static CurlApi api;
    static int state = 0;  // 0 untried, 1 ready, -1 missing
    if (state == 0) {
        SharedLibrary& l = g_libcurl;
        bool ok =
            l.load(api.global_init, "curl_global_init") &&
            l.load(api.easy_init, "curl_easy_init") && l.load(api.setopt, "curl_easy_setopt") &&
            l.load(api.perform, "curl_easy_perform") && l.load(api.getinfo, "curl_easy_getinfo") &&

            l.load(api.reset, "curl_easy_reset") && l.load(api.slist_append, "curl_slist_append") &&
            l.load(api.slist_free, "curl_slist_free_all");
        state = ok && api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? 1 : -1;
    }
    return state == 1 ? &api : nullptr;
}

struct Transfer {
    const CurlApi* api;
    CURL* curl;
    BodyBuffer body;
    bool sized = false;
};

// Called by libcurl with each piece of the body. The first piece sizes the buffer from
// the announced length, so a large body is not copied while it grows.
size_t receive(char* bytes, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (!t->sized) {
        t->sized = true;
        curl_off_t announced = -1;
        t->api->getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0 && announced < (curl_off_t{1} << 40))
            body_expect(t->body, static_cast<int64_t>(announced));
    }
    if (!body_append(t->body, bytes, static_cast<int64_t>(n))) return 0;  // aborts the transfer
    return n;
}

// Redirect loops end here instead of running for ever.
constexpr long kMaxRedirects = 50;
constexpr long kConnectTimeoutMs = 15000;
// A transfer that receives nothing for this long has timed out.
constexpr long kReceiveTimeoutSeconds = 15;

}  // namespace

Series* http_get(std::string_view url) {
    const CurlApi* api = curl_api();
    if (!api) return nullptr;
    std::string text(url);
    if (text.find('\0') != std::string::npos) return nullptr;
    // One handle serves every read, so its cache keeps connections to a server open
    // between reads (a server that keeps them alive is not connected to again).
    static CURL* curl = api->easy_init();
    if (!curl) return nullptr;
    api->reset(curl);

    Transfer t{api, curl, {}, false};
    api->setopt(curl, CURLOPT_URL, text.c_str());
    api->setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api->setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api->setopt(curl, CURLOPT_PATH_AS_IS, 1L);  // the path and query as written
    api->setopt(curl, CURLOPT_USERAGENT, "TAVOK2-clone/1.0");
    api->setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api->setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    api->setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    api->setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->setopt(curl, CURLOPT_LOW_SPEED_TIME, kReceiveTimeoutSeconds);
    api->setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Larger reads mean fewer calls into the body for large downloads.
    api->setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    api->setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api->setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A private trust store named the way OpenSSL's tools name it.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
        api->setopt(curl, CURLOPT_CAINFO, file);
    // The request carries no list of accepted types.
    curl_slist* headers = api->slist_append(nullptr, "Accept:");
    api->setopt(curl, CURLOPT_HTTPHEADER, headers);
    api->setopt(curl, CURLOPT_WRITEFUNCTION, receive);
    api->setopt(curl, CURLOPT_WRITEDATA, &t);

    CURLcode rc = api->perform(curl);
    api->setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    api->slist_free(headers);
    if (rc != CURLE_OK || t.body.failed || t.body.length == 0) return nullptr;
    return body_series(t.body, SeriesKind::Text);
}
