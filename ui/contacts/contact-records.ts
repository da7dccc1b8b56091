/** The contact record as the list answers it. */
import type { eventsApi } from "../backend/index";

export type Contact = NonNullable<Awaited<ReturnType<typeof eventsApi.getOwnerContacts>>["contacts"]>[number];

/** A key unique over both kinds of contact, whose ids are numbered apart. */
export const contactKey = (contact: Contact, index: number) =>
  `${contact.source ?? "contact"}-${String(contact.id ?? `row-${index}`)}`;
