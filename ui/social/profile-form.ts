/** The rules of the profile form: what typing keeps, and what saving accepts. */
import type { UserRecord } from "../backend/index";
import type { ProfileFields } from "./social-records";

/** A bio is a short line under the name, not a page. */
export const BIO_LIMIT = 150;

const TYPED_USER_NAME_DROPS = /[^a-z0-9_]/g;
const SAVED_USER_NAME = /^[A-Za-z0-9_]*$/;
/** Something, "@", something, ".", something; none of the parts holding spaces or another "@". */
const EMAIL_SHAPE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** As typed into the user name field: lower case, and nothing but a-z, 0-9 and "_". */
export function typedUserName(text: string): string {
  return text.toLowerCase().replace(TYPED_USER_NAME_DROPS, "");
}

/** As typed or pasted into the bio: cut at the limit. */
export function typedBio(text: string): string {
  return [...text].slice(0, BIO_LIMIT).join("");
}

export function formFromProfile(profile: UserRecord): ProfileFields {
  return {
    firstName: profile.firstName ?? "",
    lastName: profile.lastName ?? "",
    userName: profile.userName ?? "",
    email: profile.email ?? "",
    bio: profile.bio ?? "",
  };
}

/** Why the form cannot be saved, or "" when it can. A stored name may keep its capitals. */
export function profileFormError(fields: ProfileFields): string {
  if (fields.userName !== "" && !SAVED_USER_NAME.test(fields.userName)) {
    return "Username can only contain letters, numbers, and underscores";
  }
  if (fields.email !== "" && !EMAIL_SHAPE.test(fields.email)) return "Invalid email address";
  return "";
}

/** Characters as a reader counts them: an emoji is one, not two. */
export function bioLength(bio: string): number {
  return [...bio].length;
}
