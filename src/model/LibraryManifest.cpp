/*
 * Builds the library manifest from a document and converts it to and from JSON. fromDocument
 * stamps the current schema version and turns the current page and each listed page into a page
 * record; it leaves the reconciliation checkpoint and pending deletion names as a
 * default-constructed manifest holds them. Two writers produce the same text: toJson builds a
 * tree, and encode streams the same keys in the same order through JsonTextWriter, so a change to
 * one must be made in the other. decode goes through fromJson, which refuses only a schema version
 * newer than the current one; a manifest without a version is still read.
 */
#include "model/LibraryManifest.h"

#include "model/LibraryErrors.h"
#include "model/RecordJson.h"
#include "model/RecordJsonWriting.h"
#include "model/RelativeFilePath.h"
#include "model/TextEquality.h"

namespace velto {

VeltoLibraryManifest VeltoLibraryManifest::fromDocument(const VeltoDocument &document) {
    VeltoLibraryManifest manifest;
    // Every manifest built here carries currentSchemaVersion, whatever version the document was
    // loaded from.
    manifest.schemaVersion = currentSchemaVersion;
    manifest.currentPage = VeltoLibraryPageRecord::fromPage(document.currentPage);
    manifest.pages.reserve(document.pages.size());
    for (const VeltoPage &page : document.pages) {
        manifest.pages.push_back(VeltoLibraryPageRecord::fromPage(page));
    }
    return manifest;
}

Json VeltoLibraryManifest::toJson() const {
    // Five keys: schemaVersion, reconciliationCheckpoint, currentPage, pages and
    // pendingDeletionFileNames.
    Json json = recordjson::objectWithRoomFor(5);
    recordjson::putOptional(json, "schemaVersion", schemaVersion);
    if (reconciliationCheckpoint.has_value()) {
        json["reconciliationCheckpoint"] = reconciliationCheckpoint->toJson();
    }
    json["currentPage"] = currentPage.toJson();
    Json pageList = recordjson::arrayWithRoomFor(pages.size());
    for (const VeltoLibraryPageRecord &page : pages) {
        pageList.push_back(page.toJson());
    }
    json["pages"] = std::move(pageList);
    Json deletionList = recordjson::arrayWithRoomFor(pendingDeletionFileNames.size());
    for (const std::string &name : pendingDeletionFileNames) {
        deletionList.push_back(name);
    }
    // The list is written even when empty, although fromJson also accepts it missing.
    json["pendingDeletionFileNames"] = std::move(deletionList);
    return json;
}

VeltoLibraryManifest VeltoLibraryManifest::fromJson(const Json &json) {
    recordjson::requireObject(json, "a manifest");
    VeltoLibraryManifest manifest;
    // The version is optional, so an absent key skips the check below rather than failing.
    manifest.schemaVersion = recordjson::optionalInt64(json, "schemaVersion");
    // A newer writer may have changed anything else, so nothing more is read.
    if (manifest.schemaVersion.has_value() && *manifest.schemaVersion > currentSchemaVersion) {
        throw UnsupportedManifestSchemaError(*manifest.schemaVersion);
    }
    if (const Json *checkpoint = optionalField(json, "reconciliationCheckpoint")) {
        manifest.reconciliationCheckpoint = VeltoLibraryReconciliationCheckpoint::fromJson(*checkpoint);
    }
    manifest.currentPage = VeltoLibraryPageRecord::fromJson(requiredField(json, "currentPage"));
    manifest.pages = recordjson::requiredArray<VeltoLibraryPageRecord>(json, "pages", VeltoLibraryPageRecord::fromJson);
    // A missing list reads as empty, not as an error.
    manifest.pendingDeletionFileNames =
        recordjson::optionalArray<std::string>(json, "pendingDeletionFileNames", recordjson::stringFromJson)
            .value_or(std::vector<std::string>{});
    // Names are normalised with withPlainPieces, as page record paths are, before equality
    // compares them with sameTexts.
    for (std::string &name : manifest.pendingDeletionFileNames) {
        name = withPlainPieces(name);
    }
    return manifest;
}

std::string VeltoLibraryManifest::encode() const {
    // toJson's fields in its order, written without building the tree of every record first.
    JsonTextWriter writer;
    writer.beginObject();
    // Each optional key is written only when it holds a value, as putOptional does in toJson.
    if (schemaVersion) {
        writer.key("schemaVersion");
        writer.integer(*schemaVersion);
    }
    if (reconciliationCheckpoint) {
        writer.key("reconciliationCheckpoint");
        // The checkpoint has no streaming writer here, so its tree is built and written as one
        // value.
        writer.value(reconciliationCheckpoint->toJson());
    }
    writer.key("currentPage");
    // writeRecordJson is the streaming counterpart of VeltoLibraryPageRecord::toJson, so no tree
    // is built for each page.
    writeRecordJson(writer, currentPage);
    writer.key("pages");
    writer.beginArray();
    for (const VeltoLibraryPageRecord &page : pages) {
        writeRecordJson(writer, page);
    }
    writer.endArray();
    writer.key("pendingDeletionFileNames");
    writer.beginArray();
    for (const std::string &name : pendingDeletionFileNames) {
        writer.string(name);
    }
    writer.endArray();
    writer.endObject();
    // take is called on an rvalue writer, which hands over the finished text.
    return std::move(writer).take();
}

VeltoLibraryManifest VeltoLibraryManifest::decode(std::string_view bytes) {
    return fromJson(decodeJSON(bytes));
}

bool operator==(const VeltoLibraryManifest &a, const VeltoLibraryManifest &b) {
    // The name lists are compared with sameTexts, the same text rule used for paths elsewhere.
    return a.schemaVersion == b.schemaVersion && a.reconciliationCheckpoint == b.reconciliationCheckpoint &&
           a.currentPage == b.currentPage && a.pages == b.pages &&
           sameTexts(a.pendingDeletionFileNames, b.pendingDeletionFileNames);
}

} // namespace velto
