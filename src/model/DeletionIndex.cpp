/*
 * Converts deletion tombstones, and the shards that group them, to and from JSON trees and encoded
 * bytes, and compares them. A tombstone holds a page's ID, its relative file path, a writer
 * version and, optionally, the checksum of the removed file. A shard holds a schema version, its
 * shard name and its tombstones. encode builds the toJson tree and encodes it; decode parses the
 * bytes and hands the tree to fromJson, so the two directions share one field layout.
 */
#include "model/DeletionIndex.h"

#include "model/LibraryErrors.h"
#include "model/RecordJson.h"
#include "model/RelativeFilePath.h"
#include "model/TextEquality.h"

namespace velto {

Json VeltoDeletionTombstone::toJson() const {
    Json json = Json::object();
    json["pageID"] = uuidJson(pageID);
    json["relativeFilePath"] = relativeFilePath;
    json["version"] = version.toJson();
    recordjson::putOptional(json, "removedFileChecksum", removedFileChecksum);
    return json;
}

VeltoDeletionTombstone VeltoDeletionTombstone::fromJson(const Json &json) {
    recordjson::requireObject(json, "a deletion tombstone");
    VeltoDeletionTombstone tombstone;
    tombstone.pageID = requiredUuid(json, "pageID");
    // The path read is passed through withPlainPieces before it is stored, so the stored value can
    // differ from the bytes on disk, and toJson writes the stored form back.
    tombstone.relativeFilePath = withPlainPieces(requiredString(json, "relativeFilePath"));
    tombstone.version = VeltoWriterVersion::fromJson(requiredField(json, "version"));
    // A missing key leaves removedFileChecksum empty, matching toJson, which writes it through
    // putOptional.
    tombstone.removedFileChecksum = optionalString(json, "removedFileChecksum");
    return tombstone;
}

std::string VeltoDeletionTombstone::encode() const {
    return encodeJSON(toJson());
}

VeltoDeletionTombstone VeltoDeletionTombstone::decode(std::string_view bytes) {
    return fromJson(decodeJSON(bytes));
}

// Paths are compared with sameText rather than std::string equality, the same text rule the other
// records here use.
bool operator==(const VeltoDeletionTombstone &a, const VeltoDeletionTombstone &b) {
    return a.pageID == b.pageID && sameText(a.relativeFilePath, b.relativeFilePath) && a.version == b.version &&
           a.removedFileChecksum == b.removedFileChecksum;
}

Json VeltoDeletionIndexShard::toJson() const {
    Json json = Json::object();
    json["schemaVersion"] = schemaVersion;
    json["shard"] = shard;
    Json tombstones = Json::array();
    for (const VeltoDeletionTombstone &tombstone : deletions) {
        tombstones.push_back(tombstone.toJson());
    }
    json["deletions"] = std::move(tombstones);
    return json;
}

VeltoDeletionIndexShard VeltoDeletionIndexShard::fromJson(const Json &json) {
    recordjson::requireObject(json, "a deletion-index shard");
    VeltoDeletionIndexShard shard;
    // The schema version is read and checked before any other field.
    shard.schemaVersion = requiredInt64(json, "schemaVersion");
    // A newer writer may have changed anything else, so nothing more is read.
    if (shard.schemaVersion > currentSchemaVersion) {
        throw UnsupportedDeletionIndexSchemaError(shard.schemaVersion);
    }
    shard.shard = requiredString(json, "shard");
    // Each element is decoded by VeltoDeletionTombstone::fromJson, so every entry gets that
    // function's checks and path normalising.
    shard.deletions =
        recordjson::requiredArray<VeltoDeletionTombstone>(json, "deletions", VeltoDeletionTombstone::fromJson);
    return shard;
}

std::string VeltoDeletionIndexShard::encode() const {
    return encodeJSON(toJson());
}

VeltoDeletionIndexShard VeltoDeletionIndexShard::decode(std::string_view bytes) {
    return fromJson(decodeJSON(bytes));
}

bool operator==(const VeltoDeletionIndexShard &a, const VeltoDeletionIndexShard &b) {
    // The shard name also goes through sameText, and the tombstone lists must match element by
    // element in order.
    return a.schemaVersion == b.schemaVersion && sameText(a.shard, b.shard) && a.deletions == b.deletions;
}

} // namespace velto
