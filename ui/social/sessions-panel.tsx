/** The user's signed-in sessions, each but this one with a way to sign it out at once. */
import { useMutation, useQuery } from "@tanstack/react-query";
import { Monitor } from "lucide-react";
import { useState } from "react";
import { Badge, badgePalette } from "../frame/badges";
import { formatLongDate, formatRelativeTime } from "../frame/format";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { deviceName } from "./device-name";
import { failureText } from "./failure-text";
import { revokeSessionMutation, sessionsQuery } from "./social-queries";
import type { UserSession } from "./social-records";

const time = (input: string | number | null | undefined) => (input == null ? undefined : new Date(input).getTime());

/** This device first, then the most recently used. */
function inShowingOrder(sessions: readonly UserSession[]): UserSession[] {
  return [...sessions].sort(
    (a, b) =>
      Number(b.isCurrent === true) - Number(a.isCurrent === true) ||
      (time(b.lastUsedAt) ?? 0) - (time(a.lastUsedAt) ?? 0),
  );
}

function SessionRow({ session }: { session: UserSession }) {
  const [failure, setFailure] = useState("");
  const revoke = useMutation(revokeSessionMutation);
  const device = deviceName(session.deviceInfo);
  const current = session.isCurrent === true;
  const signOut = () => {
    if (session.id === undefined) return;
    setFailure("");
    revoke.mutate(session.id, {
      onError: (reason) => setFailure(failureText("Could not sign this session out", reason)),
    });
  };
  const facts = [
    session.createdAt == null ? "" : `Signed in ${formatLongDate(session.createdAt)}`,
    session.lastUsedAt == null ? "" : `Last active ${formatRelativeTime(session.lastUsedAt)}`,
  ].filter((fact) => fact !== "");

  return (
    <li className="flex flex-col gap-1.5 px-3 py-3">
      <div className="flex items-center gap-3">
        <span className="flex size-8 shrink-0 items-center justify-center rounded-md bg-white/10 text-slate-300">
          <Monitor size={15} aria-hidden="true" />
        </span>
        <div className="min-w-0 flex-1">
          <p className="flex items-center gap-2 text-sm text-white">
            <span className="truncate">{device}</span>
            {current && <Badge colour={badgePalette.emerald}>This device</Badge>}
          </p>
          <p className="text-xs text-slate-400">{facts.join(" \u00b7 ")}</p>
        </div>
        {!current && (
          <button
            type="button"
            aria-label={`Sign out ${device}`}
            disabled={revoke.isPending}
            onClick={signOut}
            className="shrink-0 rounded-lg border border-red-500/40 px-2.5 py-1 text-xs font-medium text-red-400 hover:bg-red-500/10 disabled:opacity-50"
          >
            {revoke.isPending ? "Signing out..." : "Sign out"}
          </button>
        )}
      </div>
      {failure !== "" && (
        <p role="alert" className="text-xs text-red-400">
          {failure}
        </p>
      )}
    </li>
  );
}

export function SessionsPanel() {
  const { data, isPending, isError, refetch } = useQuery(sessionsQuery);
  if (isPending) return <LoadingBlock />;
  if (isError) {
    return (
      <div className="flex flex-col items-center gap-3 py-10 text-sm text-slate-400">
        <p role="alert">Could not load your sessions</p>
        <button type="button" onClick={() => void refetch()} className="text-brand hover:underline">
          Try again
        </button>
      </div>
    );
  }
  const sessions = inShowingOrder(data.sessions ?? []);
  if (sessions.length === 0) return <MessageBlock message="No active sessions" />;
  return (
    <ul aria-label="Active sessions" className="divide-y divide-white/5 rounded-xl border border-white/10">
      {sessions.map((session, index) => (
        <SessionRow key={session.id ?? `session-${index}`} session={session} />
      ))}
    </ul>
  );
}
