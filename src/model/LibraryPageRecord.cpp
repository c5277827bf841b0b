/*
 * Turns a page into the flat record the manifest stores, turns a record back into a page, and
 * converts records to and from JSON. fromPage copies the page's identity and dates, then
 * describeContent fills hasContent, the checksums, fileSize and isArchived from whichever content
 * form the page holds: loaded text, an archived summary or an unavailable summary. For loaded
 * text, the checksums and size come from the text as it would be written to disk, computed in
 * full, or resumed from earlier work when a ContentChecksumResumption is given. toJson builds a
 * tree, and writeRecordJson streams the same keys in the same order for the manifest's encode;
 * fromJson reads either one back and normalises the path. describesSamePageMutation compares every
 * field except fileSize and isArchived, which equality then adds.
 */
#include "model/LibraryPageRecord.h"

#include "model/ContentChecksum.h"
#include "model/RecordJson.h"
#include "model/RecordJsonWriting.h"
#include "model/RelativeFilePath.h"
#include "model/TextEquality.h"

namespace velto {
namespace {

// The fields that follow the page's identity depend on what is held of its text; `persisted` is the
// page's persistedFileText() when the caller has made it already.
void describeContent(const VeltoPageContent &content, const VeltoPage &page, VeltoLibraryPageRecord &record,
                     const WrittenFileText *persisted, ContentChecksumResumption *resumption) {
    if (const VeltoPageFileContent *loaded = content.asLoaded()) {
        // A loaded page whose file contents are zero bytes counts as having no content.
        record.hasContent = loaded->fileContentsSize() > 0;
        WrittenFileText made;
        // The text is built only when the caller passed none; made lives for the whole branch, so
        // the pointer stays valid until the size is read below.
        if (persisted == nullptr) {
            made = page.persistedFileText();
            persisted = &made;
        }
        // The ending is passed only to the resuming computation; the full computation does not
        // take it.
        const TextEnding ending = persisted->endsWithBody ? TextEnding::madeSo : TextEnding::toCompare;
        // Without a resumption both checksums are computed from the whole text; with one,
        // computation resumes from the previous text and checksums it holds.
        ContentChecksumPair checksums =
            resumption == nullptr ? contentChecksums(persisted->text, loaded->body)
                                  : contentChecksumsResuming(persisted->text, loaded->body, resumption->previousText,
                                                             resumption->previous, resumption->made, ending);
        // first is the checksum of the whole file text, second that of the body.
        record.contentChecksum = std::move(checksums.first);
        record.bodyChecksum = std::move(checksums.second);
        // Applies only when the written text does not end with the body as held and the page uses
        // "\n" breaks.
        if (!persisted->endsWithBody && loaded->lineEnding == "\n") {
            // A body holding "\r\n" on a page of "\n" breaks is written with "\r\n" throughout (a file holding one
            // anywhere reads so) and reads back with "\n": the record takes the checksum of the body every load
            // finds, or each load would correct it.
            record.bodyChecksum = contentChecksum(VeltoPageFileContent::parse(persisted->text.view()).body);
        }
        // The size of the file as written, with the page's identifier in its metadata: what discovery finds on
        // disk, so that a load of the saved library has nothing to correct.
        record.fileSize = static_cast<std::int64_t>(persisted->text.size());
        // For every other branch the flag comes from the summary, not from loaded content.
        record.isArchived = loaded->isArchived();
    } else if (const VeltoArchivedPageSummary *archived = content.asArchivedSummary()) {
        // Summaries already hold the checksums and size, so they are copied rather than
        // recomputed, and an archived summary is always archived.
        record.hasContent = archived->hasContent;
        record.contentChecksum = archived->contentChecksum;
        record.bodyChecksum = archived->bodyChecksum;
        record.fileSize = archived->fileSize;
        record.isArchived = true;
    } else if (const VeltoUnavailablePageSummary *unavailable = content.asUnavailable()) {
        record.hasContent = unavailable->hasContent;
        record.contentChecksum = unavailable->contentChecksum;
        record.bodyChecksum = unavailable->bodyChecksum;
        record.fileSize = unavailable->fileSize;
        // An unavailable page whose archive state is unknown is recorded as not archived; content
        // of none of the three forms leaves these fields as a new record holds them.
        record.isArchived = unavailable->isArchived.value_or(false);
    }
}

} // namespace

// The inverse of fromPage for the identity fields only: the caller supplies the content, since the
// record holds just checksums and sizes, and hasContent, the checksums, fileSize and isArchived
// are not used.
VeltoPage VeltoLibraryPageRecord::page(VeltoPageContent content) const {
    VeltoPage page;
    page.id = id;
    page.createdAt = createdAt;
    page.fileSlug = fileSlug;
    page.relativeFilePath = relativeFilePath;
    page.updatedAt = updatedAt;
    page.archivedAt = archivedAt;
    page.content = std::move(content);
    return page;
}

VeltoLibraryPageRecord VeltoLibraryPageRecord::fromPage(const VeltoPage &page) {
    // No prepared text is passed, so describeContent builds it from the page.
    return fromPage(page, nullptr);
}

VeltoLibraryPageRecord VeltoLibraryPageRecord::fromPage(const VeltoPage &page, const WrittenFileText *persistedFileText,
                                                        ContentChecksumResumption *resumption) {
    VeltoLibraryPageRecord record;
    record.id = page.id;
    record.createdAt = page.createdAt;
    record.fileSlug = page.fileSlug;
    record.relativeFilePath = page.relativeFilePath;
    record.updatedAt = page.updatedAt;
    record.archivedAt = page.archivedAt;
    describeContent(page.content, page, record, persistedFileText, resumption);
    return record;
}

// Optional texts are compared with sameOptionalText; fileSize and isArchived are left out, so two
// records differing only there count as the same mutation.
bool VeltoLibraryPageRecord::describesSamePageMutation(const VeltoLibraryPageRecord &other) const {
    return id == other.id && createdAt == other.createdAt && sameOptionalText(fileSlug, other.fileSlug) &&
           sameOptionalText(relativeFilePath, other.relativeFilePath) && updatedAt == other.updatedAt &&
           archivedAt == other.archivedAt && hasContent == other.hasContent &&
           sameOptionalText(contentChecksum, other.contentChecksum) &&
           sameOptionalText(bodyChecksum, other.bodyChecksum);
}

bool operator==(const VeltoLibraryPageRecord &a, const VeltoLibraryPageRecord &b) {
    return a.describesSamePageMutation(b) && a.fileSize == b.fileSize && a.isArchived == b.isArchived;
}

Json VeltoLibraryPageRecord::toJson() const {
    using recordjson::putOptional;
    // Room for the eleven keys written below.
    Json json = recordjson::objectWithRoomFor(11);
    json["id"] = uuidJson(id);
    json["createdAt"] = dateJson(createdAt);
    putOptional(json, "fileSlug", fileSlug);
    putOptional(json, "relativeFilePath", relativeFilePath);
    putOptional(json, "updatedAt", updatedAt);
    putOptional(json, "archivedAt", archivedAt);
    // hasContent is always written, because fromJson requires it.
    json["hasContent"] = hasContent;
    putOptional(json, "contentChecksum", contentChecksum);
    putOptional(json, "bodyChecksum", bodyChecksum);
    putOptional(json, "fileSize", fileSize);
    putOptional(json, "isArchived", isArchived);
    return json;
}

namespace {

// An absent value writes neither key nor value, the same as putOptional in toJson.
void writeOptional(JsonTextWriter &writer, std::string_view key, const std::optional<std::string> &text) {
    if (text) {
        writer.key(key);
        writer.string(*text);
    }
}

void writeOptional(JsonTextWriter &writer, std::string_view key, const std::optional<Date> &date) {
    if (date) {
        writer.key(key);
        writer.value(dateJson(*date));
    }
}

} // namespace

// Must write the same keys, in the same order and under the same omissions, as toJson, since the
// manifest's encode uses it in place of toJson.
void writeRecordJson(JsonTextWriter &writer, const VeltoLibraryPageRecord &record) {
    writer.beginObject();
    writer.key("id");
    writer.value(uuidJson(record.id));
    writer.key("createdAt");
    writer.value(dateJson(record.createdAt));
    writeOptional(writer, "fileSlug", record.fileSlug);
    writeOptional(writer, "relativeFilePath", record.relativeFilePath);
    writeOptional(writer, "updatedAt", record.updatedAt);
    writeOptional(writer, "archivedAt", record.archivedAt);
    writer.key("hasContent");
    writer.boolean(record.hasContent);
    writeOptional(writer, "contentChecksum", record.contentChecksum);
    writeOptional(writer, "bodyChecksum", record.bodyChecksum);
    // fileSize and isArchived have no writeOptional overload, so their optionals are tested
    // inline.
    if (record.fileSize) {
        writer.key("fileSize");
        writer.integer(*record.fileSize);
    }
    if (record.isArchived) {
        writer.key("isArchived");
        writer.boolean(*record.isArchived);
    }
    writer.endObject();
}

VeltoLibraryPageRecord VeltoLibraryPageRecord::fromJson(const Json &json) {
    recordjson::requireObject(json, "a page record");
    VeltoLibraryPageRecord record;
    record.id = requiredUuid(json, "id");
    record.createdAt = requiredDate(json, "createdAt");
    record.fileSlug = optionalString(json, "fileSlug");
    record.relativeFilePath = optionalString(json, "relativeFilePath");
    // The path is normalised only when present, as in the manifest and tombstone readers.
    if (record.relativeFilePath) {
        record.relativeFilePath = withPlainPieces(*record.relativeFilePath);
    }
    record.updatedAt = optionalDate(json, "updatedAt");
    record.archivedAt = optionalDate(json, "archivedAt");
    record.hasContent = requiredBool(json, "hasContent");
    record.contentChecksum = optionalString(json, "contentChecksum");
    record.bodyChecksum = optionalString(json, "bodyChecksum");
    // fileSize and isArchived are optional, so a record without them reads them as empty and they
    // are written back only when set.
    record.fileSize = recordjson::optionalInt64(json, "fileSize");
    record.isArchived = recordjson::optionalBool(json, "isArchived");
    return record;
}

std::string VeltoLibraryPageRecord::encode() const {
    return encodeJSON(toJson());
}

VeltoLibraryPageRecord VeltoLibraryPageRecord::decode(std::string_view bytes) {
    return fromJson(decodeJSON(bytes));
}

} // namespace velto
