// Sounds: reading RIFF WAVE data into sound objects, and playing a sound port's samples.
// Playback goes through ALSA, opened when the first sound plays so that start-up does not
// pay for it, on a thread of its own that owns a copy of the samples; without a sound
// device nothing is heard and nothing is reported. The interpreter thread only starts and
// stops that thread.
#include "io/sound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/context.h"
#include "core/series.h"
#include "core/shared_library.h"
#include "core/symbols.h"
#include "io/port.h"

namespace {

// ---- WAVE data ---------------------------------------------------------------------------

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

struct WaveData {
    int64_t rate = 0;
    int64_t channels = 0;
    int64_t bits = 16;
    const uint8_t* samples = nullptr;
    int64_t sample_bytes = 0;
};

// Chunk sizes are trusted only as far as the bytes go: a chunk that claims more than
// remains is cut to what remains.
bool read_wave(WaveData& wave, const uint8_t* bytes, int64_t n) {
    if (n < 20 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    int64_t at = 12;
    while (n - at >= 8) {
        const uint8_t* id = bytes + at;
        int64_t size = std::min<int64_t>(le32(bytes + at + 4), n - at - 8);
        const uint8_t* body = bytes + at + 8;
        if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16) {
            wave.channels = le16(body + 2);
            wave.rate = static_cast<int32_t>(le32(body + 4));
            wave.bits = le16(body + 14);
        } else if (std::memcmp(id, "data", 4) == 0) {
            wave.samples = body;
            wave.sample_bytes = size;
        }
        at += 8 + size + (size & 1);
    }
    return wave.samples && wave.rate > 0 && wave.channels != 0;
}

void add_field(Context* ctx, const char* name, const Value& v) {
    uint32_t symbol = intern(name);
    add_fresh_word(ctx, symbol, fold_of_symbol(symbol), v);
}

int64_t integer_field(const Value& object, const char* name, int64_t otherwise) {
    const Value* v = port_field(object, name);
    return v && v->type == TypeCode::Integer ? v->p.i : otherwise;
}

// ---- playback ---------------------------------------------------------------------------

struct Alsa {
    decltype(&::snd_pcm_open) open = nullptr;
    decltype(&::snd_pcm_set_params) set_params = nullptr;
    decltype(&::snd_pcm_writei) writei = nullptr;
    decltype(&::snd_pcm_recover) recover = nullptr;
    decltype(&::snd_pcm_delay) delay = nullptr;
    decltype(&::snd_pcm_drop) drop = nullptr;
    decltype(&::snd_pcm_close) close = nullptr;
    decltype(&::snd_lib_error_set_handler) set_error_handler = nullptr;
};

// The library's messages about missing cards would otherwise go to standard error.
void quiet(const char*, int, const char*, int, const char*, ...) {}

const Alsa* alsa() {
    static SharedLibrary library(TAVOK_LIBASOUND_SONAME);
    static Alsa loaded;
    static int state = 0;  // 0 not tried, 1 ready, -1 missing
    if (state == 0) {
        Alsa a;
        bool found =
            library.load(a.open, "snd_pcm_open") &&
            library.load(a.set_params, "snd_pcm_set_params") &&
            library.load(a.writei, "snd_pcm_writei") &&
            library.load(a.recover, "snd_pcm_recover") && library.load(a.delay, "snd_pcm_delay") &&
            library.load(a.drop, "snd_pcm_drop") && library.load(a.close, "snd_pcm_close") &&
            library.load(a.set_error_handler, "snd_lib_error_set_handler");
        state = found ? 1 : -1;
        if (found) {
            a.set_error_handler(quiet);
            loaded = a;
        }
    }
    return state == 1 ? &loaded : nullptr;
}

struct Sound {
    std::vector<uint8_t> samples;
    snd_pcm_format_t format;
    unsigned channels;
    unsigned rate;
    unsigned frame_bytes;
};

bool sample_format(int64_t bits, snd_pcm_format_t& format) {
    switch (bits) {
        case 8:
            format = SND_PCM_FORMAT_U8;
            return true;
        case 16:
            format = SND_PCM_FORMAT_S16_LE;
            return true;
        case 24:
            format = SND_PCM_FORMAT_S24_3LE;
            return true;
        case 32:
            format = SND_PCM_FORMAT_S32_LE;
            return true;
        default:
            return false;
    }
}

// Writes the samples to the default device in pieces of about 50 ms, so a stop request
// is seen quickly, then lets the device play out what it holds.
void play(const Alsa* a, const Sound* sound, const std::atomic<bool>* stop) {
    snd_pcm_t* pcm = nullptr;
    if (a->open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return;
    if (a->set_params(pcm, sound->format, SND_PCM_ACCESS_RW_INTERLEAVED, sound->channels,
                      sound->rate, 1, 200000) < 0) {
        a->close(pcm);
        return;
    }
    int64_t frames = static_cast<int64_t>(sound->samples.size() / sound->frame_bytes);
    int64_t piece = std::max<int64_t>(sound->rate / 20, 64);
    int64_t done = 0;
    while (done < frames && !stop->load()) {
        snd_pcm_sframes_t n =
            a->writei(pcm, sound->samples.data() + done * sound->frame_bytes,
                      static_cast<snd_pcm_uframes_t>(std::min(piece, frames - done)));
        if (n < 0) {
            if (a->recover(pcm, static_cast<int>(n), 1) < 0) break;
            continue;
        }
        done += n;
    }
    while (!stop->load()) {
        snd_pcm_sframes_t left = 0;
        if (a->delay(pcm, &left) < 0 || left <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    a->drop(pcm);
    a->close(pcm);
}

// The sound playing now. It is never destroyed: a sound still playing when the process
// ends is simply cut off.
struct Player {
    std::thread worker;
    std::atomic<bool> stop{false};
    Sound* sound = nullptr;
};

Player& player() {
    static Player* p = new Player;
    return *p;
}

void stop_playing() {
    Player& p = player();
    if (!p.worker.joinable()) return;
    p.stop = true;
    p.worker.join();
    delete p.sound;
    p.sound = nullptr;
}

void start_playing(const uint8_t* bytes, int64_t n, int64_t rate, int64_t channels, int64_t bits) {
    stop_playing();
    snd_pcm_format_t format;
    if (n <= 0 || rate <= 0 || rate > 1000000 || channels <= 0 || channels > 64 ||
        !sample_format(bits, format))
        return;
    const Alsa* a = alsa();
    if (!a) return;
    // A process that ends while a sound plays stops it first, so the library is not torn
    // down under the thread that is writing to it.
    static const bool stop_at_exit = std::atexit(stop_playing) == 0;
    (void)stop_at_exit;
    Player& p = player();
    Sound* sound =
        new Sound{std::vector<uint8_t>(bytes, bytes + n), format, static_cast<unsigned>(channels),
                  static_cast<unsigned>(rate), static_cast<unsigned>(channels * bits / 8)};
    p.sound = sound;
    p.stop = false;
    p.worker = std::thread(play, a, sound, &p.stop);
}

}  // namespace

bool sound_from_wave(Value& out, const uint8_t* bytes, int64_t n) {
    WaveData wave;
    if (!read_wave(wave, bytes, n)) return false;
    Context* ctx = new_context(g_current, 8);
    Value v;
    clear_cell(out);
    out.type = TypeCode::Object;
    out.p.ptr.context = ctx;
    add_field(ctx, "self", out);
    make_word(v, TypeCode::Word, "sound");
    add_field(ctx, "type", v);
    make_integer(v, wave.rate);
    add_field(ctx, "rate", v);
    make_integer(v, wave.channels);
    add_field(ctx, "channels", v);
    make_integer(v, wave.bits);
    add_field(ctx, "bits", v);
    make_decimal(v, 0.5);
    add_field(ctx, "volume", v);
    make_binary(v, wave.samples, wave.sample_bytes);
    add_field(ctx, "data", v);
    return true;
}

namespace {

void insert_sound(const Value& port, const Value& value) {
    Value sound = value;
    if (value.type == TypeCode::Binary &&
        !sound_from_wave(sound, bytes_at_index(value), length_from_index(value)))
        return;
    if (sound.type != TypeCode::Object) return;

    Value data;
    if (const Value* d = port_field(sound, "data")) data = *d;
    int64_t rate = integer_field(sound, "rate", 0);
    int64_t channels = integer_field(sound, "channels", 1);
    int64_t bits = integer_field(sound, "bits", 16);
    int64_t bytes = data.type == TypeCode::Binary || is_text(data) ? length_from_index(data) : 0;
    // The fields come from the script and may be anything: with each factor kept within
    // 2^40, the product fits 128 bits and keeps its sign.
    auto bounded = [](int64_t n) -> __int128 {
        constexpr int64_t kLimit = int64_t{1} << 40;
        return n > kLimit ? kLimit : n < -kLimit ? -kLimit : n;
    };
    __int128 per_second = bounded(channels) * bounded(rate) * bounded(bits / 8);
    int64_t duration = 0;
    if (per_second > 0 && bytes > 0)
        duration = static_cast<int64_t>(static_cast<__int128>(bytes) * 1000 / per_second);

    Value state;
    make_integer(state, duration);
    set_port_field(port, "data", data);
    set_port_field(port, "state", state);
    if (data.type == TypeCode::Binary && bytes > 0)
        start_playing(bytes_at_index(data), bytes, rate, channels, bits);
}

// The close native sets the port's state to none afterwards.
void close_sound(const Value&) {
    stop_playing();
}

const PortScheme kSoundScheme{"sound", nullptr, insert_sound, nullptr, close_sound};

}  // namespace

void register_sound_port_scheme() {
    register_port_scheme(kSoundScheme);
}
