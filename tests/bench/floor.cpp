// The benchmark floor: the least a WebKitGTK program can do to play the station through an
// analyser and draw the player's canvases, with nothing else. The end-to-end benchmarks
// measure the player against it in the same run, on the same stream.
//
//   lumra-bench-floor <stream-url> <mode> [--acceleration never|default] [--gradients each|once]
//   mode "all":   one 1280×800 window playing, drawing 180×36, 180×36 (mirrored) and 1000×100
//                 bar canvases every frame, and a 340×120 window drawing a 148×26 strip
//   mode "mini":  the playing window draws nothing; the 340×120 window draws its strip
//   mode "audio": one playing window, nothing drawn
//   mode "plain": the same with the element alone, no audio graph (a plain web page's audio)
//   mode "notices": one window, silent, scrolling one 12 px line of text as the home view's
//                 notices line does (a style animation, 18 s per half of its width)
//   mode "mini-alone": one 340×120 window playing through an analyser and drawing its
//                 148×26 strip from the spectrum, as the mini player does when it is all
//                 that is shown
//   mode "home":  one window, silent, with the home view's motion: the scrolling line,
//                 three slides cross-fading every 5 s and two dots pulsing in steps
//   mode "all-home": "all" with the home view's motion in the 1280×800 window
// Prints "loaded" when the first window's page has loaded, then runs until killed.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

// Bars the plain way: one gradient and one rounded path per band. With `gradientsOnce` (set
// by --gradients once) each canvas makes its bands' gradients once, from 0 to 1, and stretches
// each onto its bar at the fill, as the player draws them.
constexpr const char* draw_bars = R"JS(
function drawBars(ctx, w, h, data) {
  ctx.clearRect(0, 0, w, h);
  const n = data.length, s = w / n, b = Math.max(0.5, s - 1), r = 2;
  const colour = (g, hue) => {
    g.addColorStop(0, 'hsl(' + hue + ', 100%, 60%)');
    g.addColorStop(1, 'hsl(' + ((hue + 30) % 360) + ', 100%, 45%)');
    return g;
  };
  if (gradientsOnce && (!ctx.floorGradients || ctx.floorGradients.length !== n)) {
    ctx.floorGradients = [];
    for (let i = 0; i < n; i++) ctx.floorGradients.push(colour(ctx.createLinearGradient(0, 0, 0, 1), i / n * 60));
  }
  for (let i = 0, x = 0; i < n; i++, x += s) {
    const t = h - data[i] / 255 * h;
    ctx.beginPath();
    ctx.moveTo(x + r, t + r); ctx.lineTo(x + b - r, t + r); ctx.arcTo(x + b, t, x + b, t + r, r);
    ctx.lineTo(x + b, h); ctx.lineTo(x, h); ctx.lineTo(x, t + r); ctx.arcTo(x, t, x + r, t, r);
    if (!gradientsOnce) {
      ctx.fillStyle = colour(ctx.createLinearGradient(0, t, 0, h), i / n * 60);
      ctx.fill();
    } else if (h > t) {
      ctx.save();
      ctx.transform(1, 0, 0, h - t, 0, t);
      ctx.fillStyle = ctx.floorGradients[i];
      ctx.fill();
      ctx.restore();
    }
  }
}
)JS";

bool gradients_once = false;

std::string bars_script() {
    return std::string("const gradientsOnce = ") + (gradients_once ? "true" : "false") + ";\n" +
           draw_bars;
}

// The home view's decorative motion done the plain way: the line as a style animation, the
// slides' opacity and scale as transitions, the dots' opacity stepped five times a second.
// The stream played through an analyser as the player plays it; `audio`, `analyser` and `data`
// are what the pages' drawing reads.
constexpr const char* audio_graph = R"JS(
const audio = new Audio();
audio.crossOrigin = 'anonymous';
const context = new AudioContext();
const analyser = context.createAnalyser();
analyser.fftSize = 256;
analyser.smoothingTimeConstant = 0.8;
context.createMediaElementSource(audio).connect(analyser);
analyser.connect(context.destination);
const data = new Uint8Array(analyser.frequencyBinCount);
)JS";
// The stream played by the element alone, as a plain web page plays it: no audio graph.
constexpr const char* plain_audio = R"JS(
const audio = new Audio();
audio.crossOrigin = 'anonymous';
)JS";

std::string home_motion() {
    std::string line;
    for (int i = 0; i < 6; i++)
        line +=
            "Welcome to the station - request your favourite songs - new shows every weekend - ";
    return std::string(
               "<style>"
               "@keyframes scroll{from{transform:translateX(0)}to{transform:translateX(-50%)}}"
               ".line{width:900px;margin:20px 200px;overflow:hidden;white-space:nowrap}"
               ".text{display:inline-block;font-size:12px;color:#ccc;"
               "animation:scroll 18s linear infinite}"
               ".deck{position:relative;width:900px;height:180px;margin:20px 200px;"
               "overflow:hidden;border-radius:12px}"
               ".slide{position:absolute;inset:0;opacity:0;transform:scale(1.05);"
               "transition:opacity 700ms,transform 700ms}"
               ".slide.on{opacity:1;transform:scale(1)}"
               ".dot{display:inline-block;width:8px;height:8px;margin:0 200px;"
               "border-radius:4px;background:#ef4444}"
               "</style><div class=\"line\"><span class=\"text\">") +
           line + R"HTML(</span></div><div class="deck">
<div class="slide on" style="background:linear-gradient(135deg,#c45e1a,#8b1a1a)"></div>
<div class="slide" style="background:linear-gradient(135deg,#d4a853,#c45e1a)"></div>
<div class="slide" style="background:linear-gradient(135deg,#8b3a0e,#1e1a24)"></div></div>
<span class="dot"></span><span class="dot"></span><script>
const slides = document.querySelectorAll('.slide');
let shown = 0;
setInterval(() => {
  slides[shown].classList.remove('on');
  shown = (shown + 1) % slides.length;
  slides[shown].classList.add('on');
}, 5000);
const dots = document.querySelectorAll('.dot');
setInterval(() => {
  const o = (0.75 + 0.25 * Math.cos(2 * Math.PI * (performance.now() % 2000) / 2000)).toFixed(2);
  for (const d of dots) d.style.opacity = o;
}, 200);
</script>)HTML";
}

std::string main_page(const std::string& stream, bool draw, bool motion = false,
                      bool plain = false) {
    std::string canvases = draw ? R"(<canvas id="a" width="180" height="36"></canvas>
<canvas id="b" width="180" height="36"></canvas><canvas id="c" width="1000" height="100"></canvas>)"
                                : "";
    std::string loop = draw ? R"JS(
  const ca = document.getElementById('a').getContext('2d');
  const cb = document.getElementById('b').getContext('2d');
  const cc = document.getElementById('c').getContext('2d');
  const frame = () => {
    analyser.getByteFrequencyData(data);
    drawBars(ca, 180, 36, data);
    cb.setTransform(1, 0, 0, 1, 0, 0); cb.clearRect(0, 0, 180, 36);
    cb.setTransform(-1, 0, 0, 1, 180, 0); cb.drawImage(ca.canvas, 0, 0); cb.setTransform(1, 0, 0, 1, 0, 0);
    drawBars(cc, 1000, 100, data);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
)JS"
                            : "";
    // Started after the load event, as the player starts its stream only when asked: a media
    // element fetching its source holds the load event back.
    return std::string("<!doctype html><html><body style=\"margin:0;background:#0e0a14\">") +
           (motion ? home_motion() : "") + canvases + "<script>" + bars_script() + R"JS(
window.addEventListener('load', () => setTimeout(start));
function start() {
)JS" + (plain ? plain_audio : audio_graph) +
           R"JS(audio.preload = 'none';
const source = () => ')JS" +
           stream + R"JS(?ts=' + Date.now();
audio.src = source();
audio.load();
audio.play().catch((e) => console.error(e));
// When the stream goes away (the soak cuts it now and then) the floor plays again, as the
// listener does, so that it keeps playing for as long as the player does.
let heard = -1;
let still = 0;
setInterval(() => {
  if (audio.currentTime !== heard) {
    heard = audio.currentTime;
    still = 0;
  } else if (++still === 3) {
    still = 0;
    audio.src = source();
    audio.play().catch(() => {});
  }
}, 2000);
)JS" + loop +
           "}</script></body></html>";
}

std::string notices_page() {
    std::string line;
    for (int i = 0; i < 6; i++)
        line +=
            "Welcome to the station - request your favourite songs - new shows every weekend - ";
    return "<!doctype html><html><head><style>"
           "@keyframes scroll{from{transform:translateX(0)}to{transform:translateX(-50%)}}"
           ".line{width:900px;margin:200px;overflow:hidden;white-space:nowrap}"
           ".text{display:inline-block;font-size:12px;animation:scroll 18s linear infinite}"
           "</style></head><body style=\"margin:0;background:#0e0a14;color:#ccc\">"
           "<div class=\"line\"><span class=\"text\">" +
           line + "</span></div></body></html>";
}

std::string home_page() {
    return "<!doctype html><html><body style=\"margin:0;background:#0e0a14\">" + home_motion() +
           "</body></html>";
}

// The mini player alone: the same 340×120 view plays the stream and draws the strip from it.
std::string mini_alone_page(const std::string& stream) {
    return std::string("<!doctype html><html><body style=\"margin:0;background:transparent\">"
                       "<canvas id=\"m\" width=\"148\" height=\"26\"></canvas><script>") +
           bars_script() + R"JS(
window.addEventListener('load', () => setTimeout(start));
function start() {
)JS" + audio_graph +
           R"JS(audio.src = ')JS" + stream +
           R"JS(?ts=' + Date.now();
audio.play().catch((e) => console.error(e));
const ctx = document.getElementById('m').getContext('2d');
const frame = () => {
  analyser.getByteFrequencyData(data);
  drawBars(ctx, 148, 26, data);
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
}
)JS" + "</script></body></html>";
}

std::string mini_page() {
    return std::string("<!doctype html><html><body style=\"margin:0;background:transparent\">"
                       "<canvas id=\"m\" width=\"148\" height=\"26\"></canvas><script>") +
           bars_script() + R"JS(
const ctx = document.getElementById('m').getContext('2d');
const data = new Uint8Array(128);
const frame = (t) => {
  for (let i = 0; i < 128; i++) data[i] = (Math.sin(t / 300 + i / 9) * 0.5 + 0.5) * 255;
  drawBars(ctx, 148, 26, data);
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
)JS" + "</script></body></html>";
}

// The page's own load event on the engine's clock (milliseconds since 1970): the same end point
// as the player's launch, which the benchmark reads from its page's timing.
constexpr const char* load_event_end = R"JS(
return await new Promise((resolve) => {
  const read = () => (performance.timing.loadEventEnd ? resolve(performance.timing.loadEventEnd) : setTimeout(read, 5));
  read();
});
)JS";

void on_load_event_read(GObject* view, GAsyncResult* result, gpointer) {
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, nullptr);
    if (value != nullptr) {
        std::printf("load-event %.0f\n", jsc_value_to_double(value));
        std::fflush(stdout);
        g_object_unref(value);
    }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) {
        std::puts("loaded");
        std::fflush(stdout);
        webkit_web_view_call_async_javascript_function(view, load_event_end, -1, nullptr, nullptr,
                                                       nullptr, nullptr, on_load_event_read,
                                                       nullptr);
    }
}

WebKitWebView* open_window(WebKitSettings* settings, int width, int height, const std::string& html,
                           const char* base, bool announce) {
    auto* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                              "website-policies", policies, nullptr));
    g_object_unref(policies);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    if (announce)
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    webkit_web_view_load_html(view, html.c_str(), base);
    gtk_widget_show_all(window);
    return view;
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <stream-url> all|mini|audio|plain|notices|mini-alone|home|all-home "
                     "[--acceleration never|default] [--gradients each|once]\n",
                     argv[0]);
        return 2;
    }
    const std::string stream = argv[1];
    const std::string mode = argv[2];
    bool never = true;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--acceleration") == 0)
            never = std::strcmp(argv[i + 1], "never") == 0;
        else if (std::strcmp(argv[i], "--gradients") == 0)
            gradients_once = std::strcmp(argv[i + 1], "once") == 0;
    }

    WebKitSettings* settings = webkit_settings_new();
    // A failed start shows on stderr instead of leaving a silent floor.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    if (never)
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The stream's own origin, so the analyser may read it whatever headers it sends.
    std::string base = stream.substr(0, stream.find('/', stream.find("//") + 2) + 1);
    if (mode == "mini-alone") {
        open_window(settings, 340, 120, mini_alone_page(stream), base.c_str(), true);
        gtk_main();
        g_object_unref(settings);
        return 0;
    }
    std::string page;
    if (mode == "notices")
        page = notices_page();
    else if (mode == "home")
        page = home_page();
    else
        page = main_page(stream, mode == "all" || mode == "all-home", mode == "all-home",
                         mode == "plain");
    open_window(settings, 1280, 800, page, base.c_str(), true);
    if (mode == "all" || mode == "mini" || mode == "all-home")
        open_window(settings, 340, 120, mini_page(), base.c_str(), false);
    gtk_main();
    g_object_unref(settings);
    return 0;
}
