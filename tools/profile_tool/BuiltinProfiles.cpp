/*
 * Defines the film stocks and print media as tone model parameters plus catalogue texts. makeSet
 * fills a FilmLook for each, film wraps it into a profile, and builtinProfiles builds the whole
 * set on first use and hands out the same vector afterwards. The profile generator then renders
 * each look at three exposures through filmResponse and records the remaining fields. Parameters
 * not assigned here keep the defaults of FilmLook, so changing a default there changes these
 * stocks too.
 */
#include "tools/profile_tool/BuiltinProfiles.h"

namespace lumivant::tools {
namespace {

// Copies the look, so the caller's FilmLook can be reused or altered afterwards without touching
// the profile. The kind stays film and the expand fields keep their defaults; entries that need
// other values set them on the returned profile before adding it.
BuiltinProfile film(std::string id, std::string caption, std::string description, std::string tags,
                    std::uint32_t iso, std::int32_t filmType, const FilmLook& look) {
    BuiltinProfile profile;
    profile.id = std::move(id);
    profile.caption = std::move(caption);
    profile.description = std::move(description);
    profile.tags = std::move(tags);
    profile.iso = iso;
    profile.filmType = filmType;
    // Derived from the tone model, so a single-record look is catalogued as monochrome unless the
    // caller overrides it.
    profile.colorType = look.monochrome ? 1 : 0;
    profile.look = look;
    return profile;
}

std::vector<BuiltinProfile> makeSet() {
    std::vector<BuiltinProfile> set;

    FilmLook portrait;
    portrait.sCurve = 2.5f;
    portrait.saturation = 0.9f;
    portrait.toe = 6.5f;
    portrait.shoulder = 3.5f;
    portrait.balance = {0.03f, 0.0f, -0.04f};
    // A positive toe shift makes a channel run out of shadow detail sooner: red flattens at -6.5 +
    // 0.6 = -5.9 stops, blue only at -6.5.
    portrait.toeShift = {0.6f, 0.2f, 0.0f};        // underexposed shadows drift cyan
    portrait.shoulderShift = {0.2f, 0.0f, -0.4f};  // overexposed highlights turn warm and pastel
    portrait.shadowTint = {-0.005f, 0.0f, 0.01f};
    portrait.highlightTint = {0.01f, 0.005f, -0.01f};
    set.push_back(film("lumivant-portrait-160", "Portrait 160",
                       "Fine-grain portrait negative: soft contrast, gentle warm skin tones, wide latitude.",
                       "negative portrait fine-grain", 160, film_type::colorNegative, portrait));

    FilmLook everyday;
    // Each row sums to 1, so greys pass through unchanged, while the negative off-diagonal terms
    // push colours apart. Keep the sums when editing a row, or neutrals take on a cast.
    everyday.mix = {{{1.08f, -0.05f, -0.03f}, {-0.04f, 1.06f, -0.02f}, {-0.02f, -0.08f, 1.10f}}};
    everyday.saturation = 1.15f;
    everyday.sCurve = 3.5f;
    everyday.balance = {0.06f, 0.02f, -0.06f};
    everyday.toeShift = {0.5f, 0.0f, 0.3f}; // green shadows when underexposed
    everyday.shadowTint = {0.0f, 0.01f, 0.015f};
    everyday.highlightTint = {0.02f, 0.01f, -0.02f};
    set.push_back(film("lumivant-everyday-400", "Everyday 400",
                       "Consumer colour negative: warm, punchy colours and teal-green shadows.",
                       "negative consumer warm", 400, film_type::colorNegative, everyday));

    FilmLook daylight;
    daylight.toe = 7.0f;
    daylight.shoulder = 4.0f;
    // At 1.5 stops under, the lab gives back about 0.9 * 1.5 = 1.35 stops, which leaves the print
    // only some 0.15 stops dark.
    daylight.printCorrection = 0.9f;
    daylight.sCurve = 4.0f;
    daylight.shadowTint = {-0.01f, 0.01f, 0.025f};
    daylight.highlightTint = {0.03f, 0.01f, -0.02f};
    set.push_back(film("lumivant-cinema-250d", "Cinema 250D",
                       "Daylight motion picture negative printed to print film: rich contrast, teal shadows, "
                       "warm highlights.",
                       "movie daylight", 250, film_type::motionPicture, daylight));

    // Starts from the daylight stock and inherits its toe, shoulder, print correction and
    // highlight tint. An edit to those values above therefore changes both cinema films.
    FilmLook tungsten = daylight;
    tungsten.balance = {-0.05f, 0.0f, 0.12f};
    tungsten.sCurve = 3.5f;
    tungsten.saturation = 0.95f;
    tungsten.shadowTint = {0.0f, 0.01f, 0.03f};
    set.push_back(film("lumivant-cinema-500t", "Cinema 500T",
                       "Tungsten motion picture negative: cool night tones, gentle highlight roll-off.",
                       "movie tungsten night", 500, film_type::motionPicture, tungsten));

    FilmLook slide;
    // Toe and shoulder together span 5.4 stops, against 9 with the defaults, which gives the
    // narrow latitude.
    slide.toe = 3.2f;
    slide.shoulder = 2.2f;
    slide.softness = 0.6f;
    slide.sCurve = 5.0f;
    slide.saturation = 1.3f;
    slide.balance = {0.0f, 0.0f, 0.03f};
    slide.shadowTint = {0.0f, -0.01f, 0.02f};
    slide.printCorrection = 0.3f; // a slide is its own print: exposure errors stay
    slide.exposureStops = 1.0f;
    // Factors above 1 make underexposure richer instead of flatter: saturation becomes 1.3 * 1.1 =
    // 1.43 when under, and 1.3 * 0.75 = 0.975 when over.
    slide.underContrast = 1.05f;
    slide.underSaturation = 1.1f;
    slide.overContrast = 0.8f;
    slide.overSaturation = 0.75f;
    set.push_back(film("lumivant-vivid-slide-50", "Vivid Slide 50",
                       "Saturated colour reversal film: deep blacks, brilliant colours, narrow latitude.",
                       "slide positive saturated", 50, film_type::slide, slide));

    FilmLook classicBw;
    classicBw.monochrome = true;
    // The weights sum to 1, so white keeps its full brightness in the single record.
    classicBw.monoWeights = {0.30f, 0.59f, 0.11f};
    classicBw.sCurve = 3.5f;
    set.push_back(film("lumivant-classic-bw-400", "Classic B&W 400",
                       "Panchromatic black and white negative: full tonal scale, open shadows.",
                       "bw panchromatic", 400, film_type::blackAndWhite, classicBw));

    FilmLook redFilterBw;
    redFilterBw.monochrome = true;
    // Pure red now records as 0.6 instead of the 0.3 of Classic B&W, one stop brighter, while pure
    // blue falls from 0.11 to 0.05.
    redFilterBw.monoWeights = {0.6f, 0.35f, 0.05f};
    redFilterBw.sCurve = 5.0f;
    redFilterBw.toe = 5.0f;
    set.push_back(film("lumivant-contrast-bw-100", "Contrast B&W 100",
                       "Black and white through a red filter: dark skies, bright foliage, hard contrast.",
                       "bw red-filter contrast", 100, film_type::blackAndWhite, redFilterBw));

    FilmLook instant;
    // The print range shrinks to 0.07 + 0.86 * d, so a middle value of 0.5 stays at 0.5 while both
    // ends move inwards.
    instant.black = 0.07f;
    instant.white = 0.93f;
    instant.sCurve = 2.0f;
    instant.saturation = 0.8f;
    instant.toe = 4.0f;
    instant.shoulder = 2.0f;
    instant.balance = {0.04f, 0.03f, -0.04f};
    // Tints are added before the range is shrunk. Full black thus becomes about 0.061 red, 0.087
    // green and 0.096 blue, a cool lifted shadow.
    instant.shadowTint = {-0.01f, 0.02f, 0.03f};
    instant.highlightTint = {0.03f, 0.02f, -0.03f};
    instant.printCorrection = 0.4f;
    instant.exposureStops = 1.0f;
    set.push_back(film("lumivant-instant-color", "Instant Color",
                       "Integral instant film: lifted blacks, creamy highlights, muted colours.",
                       "instant integral", 640, film_type::instant, instant));

    FilmLook implosion;
    // The rows again sum to 1, but here mostly positive off-diagonal terms blend the channels and
    // mute the colours.
    implosion.mix = {{{0.9f, 0.15f, -0.05f}, {0.05f, 0.8f, 0.15f}, {0.1f, 0.1f, 0.8f}}};
    implosion.saturation = 0.75f;
    implosion.balance = {0.1f, -0.04f, -0.06f};
    implosion.shadowTint = {0.03f, -0.01f, 0.03f};
    implosion.highlightTint = {0.03f, 0.02f, -0.04f};
    implosion.black = 0.04f;
    implosion.sCurve = 4.0f;
    implosion.toe = 4.5f;
    auto adox = film("adox-color-implosion-100", "Adox Color Implosion 100",
                     "Experimental colour film: shifted, muted colours with a red-magenta cast.",
                     "exotic color experimental", 100, film_type::exotic, implosion);
    // Has to be set before push_back, which stores a copy.
    adox.expandImpact = 0.8f;
    set.push_back(adox);

    FilmLook redscale;
    redscale.monochrome = true;
    redscale.monoWeights = {0.5f, 0.4f, 0.1f};
    // The one record is multiplied by this colour ahead of the curve, placing green about 1.25
    // stops and blue about 3.06 stops below red. The channel mix and saturation have no effect on
    // a monochrome look.
    redscale.monoColour = {1.0f, 0.42f, 0.12f};
    redscale.sCurve = 3.5f;
    redscale.black = 0.02f;
    auto red = film("lumivant-redscale-200", "Redscale 200",
                    "Colour negative exposed through its base: everything in reds, oranges and yellows.",
                    "exotic redscale", 200, film_type::exotic, redscale);
    red.colorType = 0; // a colour film, whatever its single record
    set.push_back(red);

    FilmLook cross;
    cross.saturation = 1.35f;
    // Channel contrast scales the stops around mid grey, then the balance is added. Leaving curve
    // rounding aside, two stops above grey gives red 2 * 1.25 + 0.15 = 2.65 and blue 2 * 0.75 -
    // 0.35 = 1.15, hence yellow highlights. Two stops below gives -2.35 and -1.85, hence blue
    // shadows.
    cross.channelContrast = {1.25f, 1.15f, 0.75f};
    cross.balance = {0.15f, 0.2f, -0.35f};
    cross.shadowTint = {-0.02f, 0.0f, 0.08f};
    cross.highlightTint = {0.03f, 0.06f, -0.08f};
    cross.sCurve = 5.0f;
    cross.toe = 3.5f;
    cross.shoulder = 2.5f;
    set.push_back(film("lumivant-cross-100", "Cross Process 100",
                       "Reversal film developed as a negative: yellow-green highlights, blue shadows, hard contrast.",
                       "cross e6-c41", 100, film_type::cross, cross));

    FilmLook reference;
    // The brightest input lies only about 2.5 stops above mid grey, so with 14 stops each way the
    // curve is practically straight over the visible range.
    reference.toe = 14.0f;
    reference.shoulder = 14.0f;
    reference.sCurve = 0.0f;
    // The whole exposure error is printed out. Together with the factors of 1 below, this makes
    // the under and over responses nearly equal to the normal one.
    reference.printCorrection = 1.0f;
    reference.underContrast = reference.overContrast = 1.0f;
    reference.underSaturation = reference.overSaturation = 1.0f;
    auto neutral = film("lumivant-neutral-reference", "Neutral Reference",
                        "A neutral response without film character, for comparison.", "reference", 100,
                        film_type::unsorted, reference);
    neutral.expandImpact = 0.0f;
    set.push_back(neutral);

    // Print media.
    FilmLook glossy;
    // Print media go through the same tone model as films; only their parameters and kind differ.
    glossy.sCurve = 3.5f;
    glossy.black = 0.015f;
    glossy.white = 0.98f;
    glossy.saturation = 1.05f;
    auto glossyPaper = film("lumivant-glossy-paper", "Glossy Colour Paper",
                            "Glossy colour paper: deep blacks and clean whites.", "print paper glossy", 100,
                            film_type::printMedia, glossy);
    // The film type alone does not make this a print. The kind selects the folder, the manifest
    // list and the print media attribute, and film has left it at film.
    glossyPaper.kind = ProfileKind::print;
    set.push_back(glossyPaper);

    FilmLook matte;
    matte.sCurve = 2.5f;
    // Black at 0.06 and white at 0.95 leave a range of 0.89, narrower than the 0.965 of the glossy
    // paper.
    matte.black = 0.06f;
    matte.white = 0.95f;
    matte.saturation = 0.92f;
    matte.highlightTint = {0.01f, 0.005f, -0.005f};
    auto mattePaper = film("lumivant-matte-paper", "Matte Colour Paper",
                           "Matte colour paper: soft blacks, gentle contrast, warm white.", "print paper matte", 100,
                           film_type::printMedia, matte);
    mattePaper.kind = ProfileKind::print;
    set.push_back(mattePaper);

    FilmLook cinemaPrint;
    cinemaPrint.sCurve = 5.0f;
    cinemaPrint.saturation = 1.1f;
    cinemaPrint.shadowTint = {-0.01f, 0.005f, 0.02f};
    cinemaPrint.highlightTint = {0.02f, 0.01f, -0.015f};
    auto printFilm = film("lumivant-cinema-print", "Cinema Print Film",
                          "Motion picture print stock: dense blacks, strong contrast, cool shadows.",
                          "print film projection", 100, film_type::printMedia, cinemaPrint);
    printFilm.kind = ProfileKind::print;
    set.push_back(printFilm);

    return set;
}

} // namespace

// The static is initialised once, even with several threads calling, and lives until the program
// ends, so references to its elements stay valid.
const std::vector<BuiltinProfile>& builtinProfiles() {
    static const std::vector<BuiltinProfile> set = makeSet();
    return set;
}

} // namespace lumivant::tools
