/** A contact's picture, or a round placeholder with their initials. */
import type { Contact } from "./contact-records";

export function initialsOf(contact: Pick<Contact, "firstName" | "lastName">): string {
  return `${contact.firstName?.charAt(0) ?? ""}${contact.lastName?.charAt(0) ?? ""}`.toUpperCase();
}

export const contactName = (contact: Pick<Contact, "firstName" | "lastName">) =>
  `${contact.firstName ?? ""} ${contact.lastName ?? ""}`;

function pictureOf(avatar: Contact["avatar"]): string | undefined {
  if (typeof avatar === "string") return avatar === "" ? undefined : avatar;
  return avatar?.url ?? undefined;
}

const SIZES = { small: "size-8 text-xs", large: "size-12 text-base" } as const;

export function ContactAvatar({ contact, size }: { contact: Contact; size: keyof typeof SIZES }) {
  const picture = pictureOf(contact.avatar);
  if (picture !== undefined) {
    return <img src={picture} alt="" className={`${SIZES[size]} shrink-0 rounded-full object-cover`} />;
  }
  return (
    <div
      aria-hidden="true"
      className={`${SIZES[size]} flex shrink-0 items-center justify-center rounded-full bg-white/[0.08] font-semibold text-body`}
    >
      {initialsOf(contact)}
    </div>
  );
}
