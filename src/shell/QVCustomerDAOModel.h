/*
 * Holds one customer as a flat record. A UUID is filled at construction, names, company, contact
 * details, dates and timestamps are optional texts, and codes and flags are 64-bit integers plus
 * one bool. Each getter returns the stored value and each setter replaces it, so no field is
 * derived from another and no value is checked or converted. The statics getTableName and
 * getPrimaryKey give the table and key column by name without an instance.
 */
#pragma once
// A customer record: a customer.
// A plain record: the accessors only read and store. Texts are nil until set.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "shell/QVDAOModelBase.h"

// Every field is private and reached only through its getter and setter pair, so a setter is the
// single place a value enters the record.
class QVCustomerDAOModel : public QVDAOModelBase {
public:
    // A new record with every field nil or 0 and a fresh UUID text.
    QVCustomerDAOModel();

    // The primary key column, "UUID".
    static std::string getPrimaryKey();
    // "qv_customer".
    static std::string getTableName();

    // Text getters return a const reference into the record. It stays valid only while the record
    // lives, and a later setter on the same field replaces what it refers to.
    const std::optional<std::string>& UUID() const { return UUID_; }
    // Setting UUID replaces the text made at construction; passing std::nullopt leaves the record
    // with no value in its key column.
    void setUUID(std::optional<std::string> value) { UUID_ = std::move(value); }
    // LastName, FirstName and FullName are stored apart: setting either name part leaves FullName
    // as it was, so FullName only matches the parts when a caller sets it as well.
    const std::optional<std::string>& LastName() const { return LastName_; }
    void setLastName(std::optional<std::string> value) { LastName_ = std::move(value); }
    const std::optional<std::string>& FirstName() const { return FirstName_; }
    void setFirstName(std::optional<std::string> value) { FirstName_ = std::move(value); }
    const std::optional<std::string>& NickName() const { return NickName_; }
    void setNickName(std::optional<std::string> value) { NickName_ = std::move(value); }
    const std::optional<std::string>& Company() const { return Company_; }
    void setCompany(std::optional<std::string> value) { Company_ = std::move(value); }
    const std::optional<std::string>& Department() const { return Department_; }
    void setDepartment(std::optional<std::string> value) { Department_ = std::move(value); }
    const std::optional<std::string>& Post() const { return Post_; }
    void setPost(std::optional<std::string> value) { Post_ = std::move(value); }
    const std::optional<std::string>& Avatar() const { return Avatar_; }
    void setAvatar(std::optional<std::string> value) { Avatar_ = std::move(value); }
    // Birthday is a text, not a date: no format is parsed or checked here, and the same holds for
    // Anniversary and the three time fields.
    const std::optional<std::string>& Birthday() const { return Birthday_; }
    void setBirthday(std::optional<std::string> value) { Birthday_ = std::move(value); }
    const std::optional<std::string>& FullName() const { return FullName_; }
    void setFullName(std::optional<std::string> value) { FullName_ = std::move(value); }
    // NameSpell and CompanySpell are independent of the name and company texts; nothing here
    // recomputes them when those change.
    const std::optional<std::string>& NameSpell() const { return NameSpell_; }
    void setNameSpell(std::optional<std::string> value) { NameSpell_ = std::move(value); }
    const std::optional<std::string>& CompanySpell() const { return CompanySpell_; }
    void setCompanySpell(std::optional<std::string> value) { CompanySpell_ = std::move(value); }
    const std::optional<std::string>& Hobby() const { return Hobby_; }
    void setHobby(std::optional<std::string> value) { Hobby_ = std::move(value); }
    const std::optional<std::string>& Tags() const { return Tags_; }
    void setTags(std::optional<std::string> value) { Tags_ = std::move(value); }
    // CardUUID is separate from UUID; the constructor fills only UUID, so CardUUID starts nil.
    const std::optional<std::string>& CardUUID() const { return CardUUID_; }
    void setCardUUID(std::optional<std::string> value) { CardUUID_ = std::move(value); }
    const std::optional<std::string>& CardImgUrl() const { return CardImgUrl_; }
    void setCardImgUrl(std::optional<std::string> value) { CardImgUrl_ = std::move(value); }
    // Extend, ActionExtend and ExtendUrl are three unrelated texts; setting one never touches the
    // others.
    const std::optional<std::string>& Extend() const { return Extend_; }
    void setExtend(std::optional<std::string> value) { Extend_ = std::move(value); }
    const std::optional<std::string>& ActionExtend() const { return ActionExtend_; }
    void setActionExtend(std::optional<std::string> value) { ActionExtend_ = std::move(value); }
    const std::optional<std::string>& ExtendUrl() const { return ExtendUrl_; }
    void setExtendUrl(std::optional<std::string> value) { ExtendUrl_ = std::move(value); }
    // The integer fields take any 64-bit value as given; no range or set of codes is enforced for
    // Priority, Gender, Status or AbRecordID.
    std::int64_t Priority() const { return Priority_; }
    void setPriority(std::int64_t value) { Priority_ = value; }
    std::int64_t Gender() const { return Gender_; }
    void setGender(std::int64_t value) { Gender_ = value; }
    std::int64_t Status() const { return Status_; }
    void setStatus(std::int64_t value) { Status_ = value; }
    std::int64_t AbRecordID() const { return AbRecordID_; }
    void setAbRecordID(std::int64_t value) { AbRecordID_ = value; }
    // CreateTime, UpdateTime and NoteUpdateTime are not stamped automatically; each stays nil
    // until its setter is called, and changing another field does not update them.
    const std::optional<std::string>& CreateTime() const { return CreateTime_; }
    void setCreateTime(std::optional<std::string> value) { CreateTime_ = std::move(value); }
    const std::optional<std::string>& UpdateTime() const { return UpdateTime_; }
    void setUpdateTime(std::optional<std::string> value) { UpdateTime_ = std::move(value); }
    const std::optional<std::string>& NoteUpdateTime() const { return NoteUpdateTime_; }
    void setNoteUpdateTime(std::optional<std::string> value) { NoteUpdateTime_ = std::move(value); }
    // Telephone, Email and URL each hold a single optional text; any structure inside that text is
    // up to whoever writes it.
    const std::optional<std::string>& Telephone() const { return Telephone_; }
    void setTelephone(std::optional<std::string> value) { Telephone_ = std::move(value); }
    const std::optional<std::string>& Email() const { return Email_; }
    void setEmail(std::optional<std::string> value) { Email_ = std::move(value); }
    const std::optional<std::string>& URL() const { return URL_; }
    void setURL(std::optional<std::string> value) { URL_ = std::move(value); }
    const std::optional<std::string>& Anniversary() const { return Anniversary_; }
    void setAnniversary(std::optional<std::string> value) { Anniversary_ = std::move(value); }
    const std::optional<std::string>& Relation() const { return Relation_; }
    void setRelation(std::optional<std::string> value) { Relation_ = std::move(value); }
    const std::optional<std::string>& SocialProfile() const { return SocialProfile_; }
    void setSocialProfile(std::optional<std::string> value) { SocialProfile_ = std::move(value); }
    const std::optional<std::string>& InstantMessage() const { return InstantMessage_; }
    void setInstantMessage(std::optional<std::string> value) { InstantMessage_ = std::move(value); }
    const std::optional<std::string>& CarName() const { return CarName_; }
    void setCarName(std::optional<std::string> value) { CarName_ = std::move(value); }
    // Disposition, Horoscope and Cycle are plain integers like the others, 0 until set.
    std::int64_t Disposition() const { return Disposition_; }
    void setDisposition(std::int64_t value) { Disposition_ = value; }
    std::int64_t Horoscope() const { return Horoscope_; }
    void setHoroscope(std::int64_t value) { Horoscope_ = value; }
    std::int64_t Cycle() const { return Cycle_; }
    void setCycle(std::int64_t value) { Cycle_ = value; }
    // The getter is section in lower case while the setter is setSection, so the pair does not
    // follow the getter-name rule of the other accessors.
    std::int64_t section() const { return section_; }
    void setSection(std::int64_t value) { section_ = value; }
    std::int64_t ActionID() const { return ActionID_; }
    void setActionID(std::int64_t value) { ActionID_ = value; }
    // selected is the record's only bool, false until set.
    bool selected() const { return selected_; }
    void setSelected(bool value) { selected_ = value; }
    // isSaveToSystem is a 64-bit integer, not a bool, and keeps whatever value it is given.
    std::int64_t isSaveToSystem() const { return isSaveToSystem_; }
    void setIsSaveToSystem(std::int64_t value) { isSaveToSystem_ = value; }

private:
    // The fields are declared in the same order as the accessors above, which is also the order
    // they are initialized in; UUID_ comes first and is the only one set by the constructor's init
    // list.
    std::optional<std::string> UUID_;
    std::optional<std::string> LastName_;
    std::optional<std::string> FirstName_;
    std::optional<std::string> NickName_;
    std::optional<std::string> Company_;
    std::optional<std::string> Department_;
    std::optional<std::string> Post_;
    std::optional<std::string> Avatar_;
    std::optional<std::string> Birthday_;
    std::optional<std::string> FullName_;
    std::optional<std::string> NameSpell_;
    std::optional<std::string> CompanySpell_;
    std::optional<std::string> Hobby_;
    std::optional<std::string> Tags_;
    std::optional<std::string> CardUUID_;
    std::optional<std::string> CardImgUrl_;
    std::optional<std::string> Extend_;
    std::optional<std::string> ActionExtend_;
    std::optional<std::string> ExtendUrl_;
    // Default member initializers give every integer 0, so a record that no setter has touched
    // holds 0 here.
    std::int64_t Priority_ = 0;
    std::int64_t Gender_ = 0;
    std::int64_t Status_ = 0;
    std::int64_t AbRecordID_ = 0;
    std::optional<std::string> CreateTime_;
    std::optional<std::string> UpdateTime_;
    std::optional<std::string> NoteUpdateTime_;
    std::optional<std::string> Telephone_;
    std::optional<std::string> Email_;
    std::optional<std::string> URL_;
    std::optional<std::string> Anniversary_;
    std::optional<std::string> Relation_;
    std::optional<std::string> SocialProfile_;
    std::optional<std::string> InstantMessage_;
    std::optional<std::string> CarName_;
    std::int64_t Disposition_ = 0;
    std::int64_t Horoscope_ = 0;
    std::int64_t Cycle_ = 0;
    std::int64_t section_ = 0;
    std::int64_t ActionID_ = 0;
    // selected_ starts false through its default member initializer, like the integers start at 0.
    bool selected_ = false;
    std::int64_t isSaveToSystem_ = 0;
};
