#include "state/JsonInstantiation.h"
#include "state/Overscan.h"

namespace lumivant::states {

using cereal::make_nvp;

// The gate id's initialiser names the default gate, the one the gate repository keys as its default.
Overscan::Overscan() = default;

Overscan::Overscan(const Overscan& other) {
    std::scoped_lock guard(other.lock);
    copyMembers(other);
}

Overscan& Overscan::operator=(const Overscan& other) {
    if (this == &other) return *this;
    // scoped_lock orders the two locks itself: a = b and b = a on two threads cannot deadlock.
    std::scoped_lock guard(lock, other.lock);
    copyMembers(other);
    return *this;
}

void Overscan::copyMembers(const Overscan& other) {
    include = other.include;
    enabled = other.enabled;
    id = other.id;
    gate_shape_id = other.gate_shape_id;
    scale = other.scale;
    gate_defocus = other.gate_defocus;
    lens_zoom = other.lens_zoom;
    offset_x = other.offset_x;
    offset_y = other.offset_y;
    exposure = other.exposure;
    static_gate = other.static_gate;
    perforation_mode = other.perforation_mode;
    film_orientation = other.film_orientation;
    flip = other.flip;
}

namespace {

// The stored members in their order; one list for saving a section and loading one. Ids are
// stored as read: an id the gate repository does not know is the compositing's business.
template <class Archive, class Section> void archiveMembers(Archive& ar, Section& o, std::uint32_t version) {
    ar(make_nvp("enabled", o.enabled), make_nvp("id", o.id), make_nvp("gate_shape_id", o.gate_shape_id),
       make_nvp("scale", o.scale), make_nvp("gate_defocus", o.gate_defocus),
       make_nvp("exposure", o.exposure), make_nvp("static_gate", o.static_gate),
       make_nvp("perforation_mode", o.perforation_mode), make_nvp("flip", o.flip));
    if (version >= 2) {
        ar(make_nvp("lens_zoom", o.lens_zoom), make_nvp("offset_x", o.offset_x),
           make_nvp("offset_y", o.offset_y), make_nvp("film_orientation", o.film_orientation));
    }
}

} // namespace

template <class Archive> void Overscan::save(Archive& ar, std::uint32_t version) const {
    std::scoped_lock guard(lock);
    archiveMembers(ar, *this, version);
}

template <class Archive> void Overscan::load(Archive& ar, std::uint32_t version) {
    std::scoped_lock guard(lock);
    archiveMembers(ar, *this, version);
}

LUMIVANT_STATE_JSON_SAVE_LOAD_VERSIONED(Overscan);

} // namespace lumivant::states
