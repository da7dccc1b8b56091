/** Account facts, preferences, support and legal links, the version, and logging out. */
import { useQuery } from "@tanstack/react-query";
import {
  Bell,
  ChevronLeft,
  CircleHelp,
  ExternalLink,
  Key,
  Lock,
  LogOut,
  Mail,
  Monitor,
  Shield,
  TriangleAlert,
} from "lucide-react";
import { useId, useState } from "react";
import type { ReactNode } from "react";
import { clearTokens, SITE_URL, SUPPORT_EMAIL } from "../backend/index";
import type { UserRecord } from "../backend/index";
import { Modal } from "../frame/modal";
import { openExternal } from "../frame/open-external";
import { CloseButton } from "./close-button";
import { reloadInterface } from "./reload-interface";
import { SessionsPanel } from "./sessions-panel";
import { SettingsRow } from "./settings-row";
import { sessionsQuery } from "./social-queries";

/** The release a user quotes to support. */
const SHOWN_VERSION = "1.0.0";

export interface SettingsDialogProps {
  profile: UserRecord;
  onClose: () => void;
}

// A page or mail that cannot be opened leaves the dialog as it was; there is nothing to retry.
const open = (url: string) => () => void openExternal(url).catch(() => undefined);

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-1.5">
      <h3 className="px-1 text-[11px] font-semibold tracking-wider text-slate-400 uppercase">{title}</h3>
      <div className="divide-y divide-white/5 overflow-hidden rounded-xl border border-white/10 bg-white/[0.02]">
        {children}
      </div>
    </section>
  );
}

async function logOut() {
  await clearTokens();
  reloadInterface();
}

export function SettingsDialog({ profile, onClose }: SettingsDialogProps) {
  const [page, setPage] = useState<"settings" | "sessions">("settings");
  const sessions = useQuery(sessionsQuery);
  const titleId = useId();
  const sessionCount = sessions.isPending
    ? "..."
    : sessions.isError
      ? "Unavailable"
      : String(sessions.data.sessions?.length ?? 0);

  return (
    <Modal labelledBy={titleId} onClose={onClose} panelClassName="max-h-[85vh] max-w-sm">
      <div className="flex items-center justify-between gap-2 px-5 pt-4 pb-3">
        {page === "sessions" && (
          <button
            type="button"
            aria-label="Back to settings"
            onClick={() => setPage("settings")}
            className="flex size-8 items-center justify-center rounded-full text-slate-300 hover:bg-white/10"
          >
            <ChevronLeft size={18} aria-hidden="true" />
          </button>
        )}
        <h2 id={titleId} className="flex-1 text-lg font-semibold text-white">
          {page === "settings" ? "Settings" : "Active Sessions"}
        </h2>
        <CloseButton onClose={onClose} />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-5 pb-5">
        {page === "sessions" ? (
          <SessionsPanel />
        ) : (
          <div className="flex flex-col gap-5">
            <Group title="Account">
              <SettingsRow icon={Mail} label="Email" value={profile.email || "Not set"} />
              <SettingsRow icon={Lock} label="Phone" value={profile.phoneNumber || "Not set"} />
              <SettingsRow icon={Shield} label="Role" value={profile.role || "user"} />
            </Group>
            <Group title="Preferences">
              <SettingsRow icon={Bell} label="Notifications" chevron />
              <SettingsRow icon={Lock} label="Privacy" chevron />
              <SettingsRow
                icon={Key}
                label="Active Sessions"
                value={sessionCount}
                chevron
                onClick={() => setPage("sessions")}
              />
            </Group>
            <Group title="Support">
              <SettingsRow icon={CircleHelp} label="Help Center" chevron onClick={open(`${SITE_URL}/help`)} />
              <SettingsRow icon={Mail} label="Contact Us" chevron onClick={open(`mailto:${SUPPORT_EMAIL}`)} />
              <SettingsRow
                icon={TriangleAlert}
                label="Report a Problem"
                chevron
                onClick={open(`mailto:${SUPPORT_EMAIL}?subject=Bug%20Report`)}
              />
            </Group>
            <Group title="About">
              <SettingsRow icon={ExternalLink} label="Terms of Service" chevron onClick={open(`${SITE_URL}/terms`)} />
              <SettingsRow icon={ExternalLink} label="Privacy Policy" chevron onClick={open(`${SITE_URL}/privacy`)} />
              <SettingsRow icon={Monitor} label="Version" value={SHOWN_VERSION} />
            </Group>
            <button
              type="button"
              onClick={() => void logOut()}
              className="flex h-10 w-full items-center justify-center gap-2 rounded-xl border border-red-500/50 text-sm font-medium text-red-400 hover:bg-red-500/10"
            >
              <LogOut size={15} aria-hidden="true" />
              Log Out
            </button>
          </div>
        )}
      </div>
    </Modal>
  );
}
