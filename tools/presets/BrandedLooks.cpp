/*
 * Builds a fixed list of looks in memory, each a full copy of the default state with some stages
 * changed. The look helper creates an entry, the small setters above it switch stages on and set
 * their values, and brandedLooks moves each finished entry into the vector. Nothing is shared
 * between entries, so setters may run in any order, but they must run before the entry is moved.
 * List order matters to the preset writer, which spaces the time texts by it.
 */
#include "tools/presets/BrandedLooks.h"

namespace lumivant::tools {

namespace {

void useFilm(State& state, const char* id) {
    state.film.enabled = true;
    state.film.profile.id = id;
}

void usePrint(State& state, const char* id) {
    state.print_options.enabled = true;
    state.print_options.print_media.profile.id = id;
}

void grain(State& state, float amount, bool colored, float scale) {
    state.grain_options.enabled = true;
    state.grain_options.amount.value = amount;
    state.grain_options.is_colored = colored;
    state.grain_options.scale.value = scale;
}

void halation(State& state, float opacity, float threshold) {
    state.halation_options.enabled = true;
    state.halation_options.opacity.value = opacity;
    state.halation_options.exposure.threshold.value = threshold;
}

void vignette(State& state, float exposure, float size) {
    state.vignette_options.enabled = true;
    state.vignette_options.exposure.value = exposure;
    state.vignette_options.gradient.size.value = size;
}

BrandedLook look(std::string fileName, std::string caption, std::string film, std::string print) {
    // Positional initialisation: the arguments must stay in the member order of BrandedLook, since
    // four of the five are strings and a swap would still compile.
    return BrandedLook{std::move(fileName), std::move(caption), std::move(film), std::move(print), State::defaults()};
}

} // namespace

std::vector<BrandedLook> brandedLooks() {
    std::vector<BrandedLook> looks;

    // The untouched image: the product defaults, nothing switched on.
    looks.push_back(look("original", "Original", "Adox Color Implosion 100", "Kodak Endura Glossy Paper"));

    // An empty print caption goes with a look that never calls usePrint; the two have to be
    // changed together.
    auto portrait = look("portrait-soft", "Portrait Soft", "Portrait 160", "");
    useFilm(portrait.state, "lumivant-portrait-160");
    grain(portrait.state, 12.0f, true, 1.0f);
    halation(portrait.state, 35.0f, 85.0f);
    looks.push_back(std::move(portrait));

    auto everyday = look("everyday-400", "Everyday 400", "Everyday 400", "Glossy Colour Paper");
    useFilm(everyday.state, "lumivant-everyday-400");
    usePrint(everyday.state, "lumivant-glossy-paper");
    grain(everyday.state, 28.0f, true, 1.4f);
    vignette(everyday.state, -0.3f, 60.0f);
    looks.push_back(std::move(everyday));

    auto cinemaDay = look("cinema-day", "Cinema Day", "Cinema 250D", "Cinema Print Film");
    useFilm(cinemaDay.state, "lumivant-cinema-250d");
    usePrint(cinemaDay.state, "lumivant-cinema-print");
    grain(cinemaDay.state, 22.0f, true, 1.2f);
    halation(cinemaDay.state, 55.0f, 80.0f);
    looks.push_back(std::move(cinemaDay));

    auto cinemaNight = look("cinema-night", "Cinema Night", "Cinema 500T", "Cinema Print Film");
    useFilm(cinemaNight.state, "lumivant-cinema-500t");
    usePrint(cinemaNight.state, "lumivant-cinema-print");
    grain(cinemaNight.state, 35.0f, true, 1.6f);
    // Compared with Cinema Day, the opacity rises from 55 to 90 and the threshold drops from 80 to
    // 70.
    halation(cinemaNight.state, 90.0f, 70.0f);
    cinemaNight.state.bloom_options.enabled = true;
    cinemaNight.state.bloom_options.impact.value = 45.0f;
    looks.push_back(std::move(cinemaNight));

    auto slide = look("vivid-slide", "Vivid Slide", "Vivid Slide 50", "");
    useFilm(slide.state, "lumivant-vivid-slide-50");
    slide.state.expand.enabled = true;
    grain(slide.state, 8.0f, true, 1.0f);
    looks.push_back(std::move(slide));

    auto classicBw = look("classic-bw", "Classic B&W", "Classic B&W 400", "Matte Colour Paper");
    useFilm(classicBw.state, "lumivant-classic-bw-400");
    usePrint(classicBw.state, "lumivant-matte-paper");
    // Uncoloured grain, because coloured grain would put hues back into a black and white image.
    grain(classicBw.state, 38.0f, false, 1.5f);
    looks.push_back(std::move(classicBw));

    auto redFilter = look("red-filter-bw", "Red Filter B&W", "Contrast B&W 100", "");
    useFilm(redFilter.state, "lumivant-contrast-bw-100");
    grain(redFilter.state, 20.0f, false, 1.1f);
    vignette(redFilter.state, -0.5f, 55.0f);
    looks.push_back(std::move(redFilter));

    auto instant = look("instant-memories", "Instant Memories", "Instant Color", "");
    useFilm(instant.state, "lumivant-instant-color");
    vignette(instant.state, -0.6f, 45.0f);
    instant.state.bloom_options.enabled = true;
    instant.state.bloom_options.impact.value = 30.0f;
    grain(instant.state, 18.0f, true, 1.3f);
    looks.push_back(std::move(instant));

    auto cross = look("cross-processed", "Cross Processed", "Cross Process 100", "");
    useFilm(cross.state, "lumivant-cross-100");
    grain(cross.state, 25.0f, true, 1.3f);
    looks.push_back(std::move(cross));

    // Shares its film with Everyday 400 but needs its own file name, as the writer builds the
    // preset's path from that name.
    auto archive = look("found-footage", "Found Footage", "Everyday 400", "Cinema Print Film");
    useFilm(archive.state, "lumivant-everyday-400");
    usePrint(archive.state, "lumivant-cinema-print");
    grain(archive.state, 45.0f, true, 2.0f);
    vignette(archive.state, -0.8f, 40.0f);
    archive.state.film_damage.enabled = true;
    looks.push_back(std::move(archive));

    return looks;
}

} // namespace lumivant::tools
