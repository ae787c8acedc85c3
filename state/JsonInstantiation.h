/*
 * Turns a record's name into a pair of instantiations, one for writing JSON and one for reading
 * it, so that other translation units can link against its archive members. Use a macro after the
 * member templates are defined and inside the record's namespace, and pick the one whose signature
 * matches the declaration, since a mismatch does not compile.
 */
#pragma once
// Explicit instantiations of the serialization members for the two JSON archives. The member
// templates are declared in the light headers and defined in the section's .cpp only.
#include "state/Json.h"

#define LUMIVANT_STATE_JSON_SERIALIZE(Type)                                                        \
    template void Type::serialize<cereal::JSONOutputArchive>(cereal::JSONOutputArchive&);          \
    template void Type::serialize<cereal::JSONInputArchive>(cereal::JSONInputArchive&)

// The extra argument is cereal's class version: the registered number when writing, the number
// found in the file when reading.
#define LUMIVANT_STATE_JSON_SERIALIZE_VERSIONED(Type)                                              \
    template void Type::serialize<cereal::JSONOutputArchive>(cereal::JSONOutputArchive&,           \
                                                             std::uint32_t);                       \
    template void Type::serialize<cereal::JSONInputArchive>(cereal::JSONInputArchive&, std::uint32_t)

#define LUMIVANT_STATE_JSON_SAVE_LOAD(Type)                                                        \
    template void Type::save<cereal::JSONOutputArchive>(cereal::JSONOutputArchive&) const;         \
    template void Type::load<cereal::JSONInputArchive>(cereal::JSONInputArchive&)

#define LUMIVANT_STATE_JSON_SAVE_LOAD_VERSIONED(Type)                                              \
    template void Type::save<cereal::JSONOutputArchive>(cereal::JSONOutputArchive&, std::uint32_t) \
        const;                                                                                     \
    template void Type::load<cereal::JSONInputArchive>(cereal::JSONInputArchive&, std::uint32_t)
