/** One contact's details over the list; the phone and mail links open in the system's handlers. */
import { Calendar, Mail, Phone, X } from "lucide-react";
import type { ReactNode } from "react";
import { formatLongDate } from "../frame/format";
import { Modal } from "../frame/modal";
import { openExternal } from "../frame/open-external";
import { ContactAvatar, contactName } from "./contact-avatar";
import type { Contact } from "./contact-records";
import { formatUsPhone } from "./format-us-phone";

function Block({ label, icon, children }: { label: string; icon?: ReactNode; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <p className="flex items-center gap-1.5 text-xs font-medium tracking-wide text-quiet uppercase">
        {icon}
        {label}
      </p>
      <div className="text-sm text-white">{children}</div>
    </div>
  );
}

/** A link the window must not follow itself: the shell hands it to the system. */
function ExternalLink({ href, children }: { href: string; children: ReactNode }) {
  return (
    <a
      href={href}
      className="text-brand-soft hover:underline"
      onClick={(clicked) => {
        clicked.preventDefault();
        openExternal(href).catch((failed: unknown) => console.error("Open failed:", failed));
      }}
    >
      {children}
    </a>
  );
}

export function ContactDialog({ contact, onClose }: { contact: Contact; onClose: () => void }) {
  return (
    <Modal labelledBy="contact-dialog-name" onClose={onClose} panelClassName="max-w-md p-6 gap-5">
      <button
        type="button"
        aria-label="Close"
        onClick={onClose}
        className="absolute top-4 right-4 rounded-md p-1 text-quiet hover:text-white"
      >
        <X size={18} aria-hidden="true" />
      </button>
      <div className="flex items-center gap-4">
        <ContactAvatar contact={contact} size="large" />
        <div className="min-w-0">
          <h2 id="contact-dialog-name" className="truncate text-lg font-semibold text-white">
            {contactName(contact)}
          </h2>
          {contact.userName ? <p className="text-sm text-quiet">@{contact.userName}</p> : null}
        </div>
      </div>
      {contact.phoneNumber ? (
        <Block label="Phone" icon={<Phone size={12} aria-hidden="true" />}>
          <ExternalLink href={`tel:${contact.phoneNumber}`}>{formatUsPhone(contact.phoneNumber)}</ExternalLink>
        </Block>
      ) : null}
      {contact.email ? (
        <Block label="Email" icon={<Mail size={12} aria-hidden="true" />}>
          <ExternalLink href={`mailto:${contact.email}`}>{contact.email}</ExternalLink>
        </Block>
      ) : null}
      <Block label="Events Attended" icon={<Calendar size={12} aria-hidden="true" />}>
        {contact.eventCount ?? 0}
      </Block>
      {contact.lastSeenAt != null ? <Block label="Last Seen">{formatLongDate(contact.lastSeenAt)}</Block> : null}
      {contact.createdAt != null ? <Block label="Added">{formatLongDate(contact.createdAt)}</Block> : null}
    </Modal>
  );
}
