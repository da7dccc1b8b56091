/** Who helps run an event: members with their roles, open invitations, the roles, three counts. */
import { mutationOptions, queryOptions, skipToken, useMutation, useQuery } from "@tanstack/react-query";
import { Shield, Trash2 } from "lucide-react";
import type { ReactNode } from "react";
import { teamApi } from "../backend/index";
import type { BackendId } from "../backend/index";
import { Badge, badgePalette } from "../frame/badges";
import { SECOND_MS } from "../frame/durations";
import { formatRelativeTime } from "../frame/format";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { hasId } from "../frame/optional-id";
import type { OptionalId } from "../frame/optional-id";
import { Panel } from "../frame/panel";
import { invalidateQueries } from "../frame/query-cache";
import { keyFamily } from "../frame/query-keys";

const TEAM_FRESH_MS = 60 * SECOND_MS;

type TeamMember = NonNullable<Awaited<ReturnType<typeof teamApi.getMembers>>["members"]>[number];
type TeamInvitation = NonNullable<Awaited<ReturnType<typeof teamApi.getInvitations>>["invitations"]>[number];
type TeamRole = Awaited<ReturnType<typeof teamApi.getRoles>>[number];

const membersKey = keyFamily<[OptionalId]>("team-members");
const rolesKey = keyFamily<[OptionalId]>("team-roles");
const invitationsKey = keyFamily<[OptionalId]>("team-invitations");
const statsKey = keyFamily<[OptionalId]>("team-stats");

export const teamMembersQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: membersKey.of(eventId),
    queryFn: hasId(eventId) ? () => teamApi.getMembers(eventId) : skipToken,
    staleTime: TEAM_FRESH_MS,
  });

export const teamRolesQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: rolesKey.of(eventId),
    queryFn: hasId(eventId) ? () => teamApi.getRoles(eventId) : skipToken,
    staleTime: TEAM_FRESH_MS,
  });

export const teamInvitationsQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: invitationsKey.of(eventId),
    queryFn: hasId(eventId) ? () => teamApi.getInvitations(eventId) : skipToken,
    staleTime: TEAM_FRESH_MS,
  });

export const teamStatsQuery = (eventId: OptionalId) =>
  queryOptions({
    queryKey: statsKey.of(eventId),
    queryFn: hasId(eventId) ? () => teamApi.getStats(eventId) : skipToken,
    staleTime: TEAM_FRESH_MS,
  });

/** The roles list is left as loaded: its member counts catch up when it is next fetched. */
export const removeMemberMutation = (eventId: BackendId) =>
  mutationOptions({
    mutationFn: (memberId: BackendId) => teamApi.removeMember(eventId, memberId),
    onSuccess: () => Promise.all([invalidateQueries(membersKey.of(eventId)), invalidateQueries(statsKey.of(eventId))]),
  });

export const cancelInvitationMutation = (eventId: BackendId) =>
  mutationOptions({
    mutationFn: (invitationId: BackendId) => teamApi.cancelInvitation(eventId, invitationId),
    onSuccess: () =>
      Promise.all([invalidateQueries(invitationsKey.of(eventId)), invalidateQueries(statsKey.of(eventId))]),
  });

const text = (value: string | null | undefined) => (typeof value === "string" ? value : "");
const count = (value: number | null | undefined) => (typeof value === "number" ? value : 0);

function avatarUrl(avatar: TeamMember["avatar"]): string {
  if (typeof avatar === "string") return avatar;
  return text(avatar?.url);
}

function memberName(member: TeamMember): string {
  const name = [text(member.firstName), text(member.lastName)].filter((part) => part !== "").join(" ");
  return name !== "" ? name : `User #${String(member.userId ?? "")}`;
}

function initial(member: TeamMember): string {
  const source = text(member.firstName) || text(member.lastName);
  return source === "" ? "?" : source.charAt(0).toUpperCase();
}

function MemberRow({ member, onRemove }: { member: TeamMember; onRemove: () => void }) {
  const picture = avatarUrl(member.avatar);
  const name = memberName(member);
  const email = text(member.email);
  return (
    <li className="flex items-center gap-3 px-5 py-3">
      {picture !== "" ? (
        <img src={picture} alt="" className="size-8 shrink-0 rounded-full object-cover" />
      ) : (
        <div
          aria-hidden="true"
          className="flex size-8 shrink-0 items-center justify-center rounded-full bg-white/[0.08] text-sm font-medium text-slate-300"
        >
          {initial(member)}
        </div>
      )}
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium text-white">{name}</p>
        {email !== "" && <p className="truncate text-xs text-slate-400">{email}</p>}
      </div>
      <Badge colour={badgePalette.grey}>{text(member.roleName)}</Badge>
      {member.isOwner === true ? (
        <Badge colour={badgePalette.amber}>Owner</Badge>
      ) : (
        <button
          type="button"
          aria-label={`Remove ${name}`}
          onClick={onRemove}
          className="rounded-lg p-1.5 text-slate-400 hover:bg-white/[0.06] hover:text-red-400"
        >
          <Trash2 size={16} aria-hidden="true" />
        </button>
      )}
    </li>
  );
}

function InvitationRow({ invitation, onWithdraw }: { invitation: TeamInvitation; onWithdraw: () => void }) {
  const who = text(invitation.email) || `User #${String(invitation.inviteeUserId ?? "")}`;
  const when = invitation.createdAt == null ? "" : formatRelativeTime(invitation.createdAt);
  return (
    <li className="flex items-center gap-3 px-5 py-3">
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium text-white">{who}</p>
        <p className="truncate text-xs text-slate-400">{`Role: ${text(invitation.roleName)} \u00b7 ${when}`}</p>
      </div>
      <button
        type="button"
        aria-label={`Withdraw the invitation of ${who}`}
        onClick={onWithdraw}
        className="rounded-lg p-1.5 text-slate-400 hover:bg-white/[0.06] hover:text-red-400"
      >
        <Trash2 size={16} aria-hidden="true" />
      </button>
    </li>
  );
}

function RoleRow({ role }: { role: TeamRole }) {
  return (
    <li className="flex items-center gap-3 px-5 py-3">
      <Shield size={18} aria-hidden="true" className="shrink-0 text-slate-400" />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium text-white">{text(role.name)}</p>
        <p className="text-xs text-slate-400">{`${count(role.memberCount)} members`}</p>
      </div>
      {role.isDefault === true && <Badge colour={badgePalette.brand}>Default</Badge>}
    </li>
  );
}

function TeamPanel({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <Panel as="section" aria-labelledby={id}>
      <h2 id={id} className="border-b border-white/10 px-5 py-3 text-sm font-semibold text-white">
        {title}
      </h2>
      {children}
    </Panel>
  );
}

export function EventTeamTab({ eventId }: { eventId: BackendId }) {
  const members = useQuery(teamMembersQuery(eventId));
  const { data: invitations } = useQuery(teamInvitationsQuery(eventId));
  const { data: roles } = useQuery(teamRolesQuery(eventId));
  const { data: stats } = useQuery(teamStatsQuery(eventId));
  const removal = useMutation(removeMemberMutation(eventId));
  const withdrawal = useMutation(cancelInvitationMutation(eventId));

  const memberList = members.data?.members ?? [];
  const pending = (invitations?.invitations ?? []).filter((invitation) => invitation.status === "pending");
  const roleList = Array.isArray(roles) ? roles : [];

  return (
    <div className="flex flex-col gap-6 p-6">
      <header className="flex items-center justify-between gap-4">
        <h1 className="text-2xl font-semibold text-white">Team</h1>
        {stats !== undefined && (
          <p data-team-counts className="flex gap-4 text-sm text-slate-400">
            <span>{`${count(stats.totalMembers)} members`}</span>
            <span>{`${count(stats.pendingInvitations)} pending`}</span>
            <span>{`${count(stats.totalRoles)} roles`}</span>
          </p>
        )}
      </header>
      <TeamPanel id="team-members" title="Members">
        {members.isPending ? (
          <LoadingBlock />
        ) : memberList.length === 0 ? (
          <MessageBlock message="No team members" />
        ) : (
          <ul className="divide-y divide-white/5">
            {memberList.map((member, index) => (
              <MemberRow
                key={String(member.id ?? `member-${index}`)}
                member={member}
                onRemove={() => {
                  if (member.id != null) removal.mutate(member.id);
                }}
              />
            ))}
          </ul>
        )}
      </TeamPanel>
      {pending.length > 0 && (
        <TeamPanel id="team-invitations" title="Pending Invitations">
          <ul className="divide-y divide-white/5">
            {pending.map((invitation, index) => (
              <InvitationRow
                key={String(invitation.id ?? `invitation-${index}`)}
                invitation={invitation}
                onWithdraw={() => {
                  if (invitation.id != null) withdrawal.mutate(invitation.id);
                }}
              />
            ))}
          </ul>
        </TeamPanel>
      )}
      {roleList.length > 0 && (
        <TeamPanel id="team-roles" title="Roles">
          <ul className="divide-y divide-white/5">
            {roleList.map((role, index) => (
              <RoleRow key={String(role.id ?? `role-${index}`)} role={role} />
            ))}
          </ul>
        </TeamPanel>
      )}
    </div>
  );
}
