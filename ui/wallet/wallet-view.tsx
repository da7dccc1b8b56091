/** The organiser's payment account: its state, the balance, earnings and payouts, and withdrawals. */
import { useQuery } from "@tanstack/react-query";
import { AlertTriangle, ArrowUpRight, CreditCard, DollarSign, Landmark } from "lucide-react";
import { useState } from "react";
import type { ReactNode } from "react";
import type { AccountStatus, Earning, Payout } from "../backend/index";
import { Badge, badgePalette } from "../frame/badges";
import type { BadgeColour } from "../frame/badges";
import { formatCents, formatLongDate, formatRelativeTime } from "../frame/format";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { Panel } from "../frame/panel";
import { MIN_PAYOUT_CENTS, destinationLabel } from "./payout-amount";
import { WithdrawDialog } from "./withdraw-dialog";
import { accountStatusQuery, balanceQuery, earningsQuery, payoutsQuery } from "./wallet-queries";

/** The overview lists the newest earnings only. */
const RECENT_ACTIVITY_COUNT = 10;

const TABS = [
  { id: "overview", label: "Overview" },
  { id: "earnings", label: "Earnings" },
  { id: "payouts", label: "Payouts" },
] as const;
type TabId = (typeof TABS)[number]["id"];

function AccountPill({ status }: { status: AccountStatus }) {
  if (status.chargesEnabled === true && status.payoutsEnabled === true) {
    return <Badge colour={badgePalette.emerald}>Active</Badge>;
  }
  if (status.hasAccount === true) return <Badge colour={badgePalette.amber}>{status.onboardingStatus ?? ""}</Badge>;
  return <Badge colour={badgePalette.red}>Not Set Up</Badge>;
}

function SetupBanner({ status }: { status: AccountStatus }) {
  if (status.hasAccount !== true || status.chargesEnabled === true) return null;
  const due = status.requirements?.currentlyDue ?? [];
  return (
    <div
      role="status"
      className="flex items-center gap-3 rounded-xl border border-amber-400/30 bg-amber-400/10 px-4 py-3"
    >
      <AlertTriangle size={18} aria-hidden="true" className="text-amber-400" />
      <div>
        <p className="text-sm font-medium text-amber-300">Account Setup Incomplete</p>
        <p className="text-xs text-body">
          {due.length > 0 ? `${due.length} item(s) need attention` : "Stripe is reviewing your account"}
        </p>
      </div>
    </div>
  );
}

function Tile({ label, value, tone }: { label: string; value: string; tone: string }) {
  return (
    <Panel className="flex flex-col gap-1 p-5">
      <dt className="text-sm text-quiet">{label}</dt>
      <dd className={`text-2xl font-semibold ${tone}`}>{value}</dd>
    </Panel>
  );
}

function earningColour(status: string | null | undefined): BadgeColour {
  if (status === "transferred") return badgePalette.emerald;
  if (status === "pending") return badgePalette.amber;
  return badgePalette.red;
}

function payoutColour(status: string | null | undefined): BadgeColour {
  if (status === "paid") return badgePalette.emerald;
  if (status === "in_transit") return badgePalette.brand;
  if (status === "failed") return badgePalette.red;
  return badgePalette.amber;
}

function RecentActivity({ earnings, loading }: { earnings: Earning[]; loading: boolean }) {
  return (
    <Panel as="section" aria-labelledby="wallet-activity-title" className="p-5">
      <h2 id="wallet-activity-title" className="mb-4 text-base font-semibold text-white">
        Recent Activity
      </h2>
      {loading ? (
        <LoadingBlock />
      ) : earnings.length === 0 ? (
        <MessageBlock message="No activity yet" />
      ) : (
        <ul className="flex flex-col gap-3">
          {earnings.slice(0, RECENT_ACTIVITY_COUNT).map((earning, index) => {
            const transferred = earning.status === "transferred";
            const Icon = transferred ? ArrowUpRight : DollarSign;
            return (
              <li key={earning.id ?? `earning-${index}`} className="flex items-center gap-3">
                <span
                  className={`flex size-9 items-center justify-center rounded-full ${
                    transferred ? "bg-emerald-400/10 text-emerald-400" : "bg-amber-400/10 text-amber-400"
                  }`}
                >
                  <Icon size={16} aria-hidden="true" />
                </span>
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm text-white">{earning.eventName ?? ""}</span>
                  <span className="block text-xs text-quiet">
                    {earning.createdAt != null && formatRelativeTime(earning.createdAt)}
                  </span>
                </span>
                <span className="text-sm font-medium text-emerald-400">+{formatCents(earning.netAmount)}</span>
              </li>
            );
          })}
        </ul>
      )}
    </Panel>
  );
}

function Table({ heads, label, children }: { heads: readonly string[]; label: string; children: ReactNode }) {
  return (
    <Panel as="section" aria-label={label} className="overflow-x-auto p-2">
      <table className="w-full text-left text-sm">
        <thead>
          <tr className="text-xs text-quiet">
            {heads.map((head) => (
              <th key={head} scope="col" className="px-3 py-2 font-medium">
                {head}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>{children}</tbody>
      </table>
    </Panel>
  );
}

function EarningsTable({ earnings, loading }: { earnings: Earning[]; loading: boolean }) {
  if (loading) return <LoadingBlock />;
  if (earnings.length === 0) return <MessageBlock message="No earnings yet" />;
  return (
    <Table label="Earnings" heads={["Event", "Gross", "Fee", "Net", "Status", "Date"]}>
      {earnings.map((earning, index) => (
        <tr key={earning.id ?? `earning-${index}`} className="border-t border-white/5 text-body">
          <td className="max-w-[240px] truncate px-3 py-2 text-white">{earning.eventName ?? ""}</td>
          <td className="px-3 py-2">{formatCents(earning.grossAmount)}</td>
          <td className="px-3 py-2">{formatCents(earning.platformFee)}</td>
          <td className="px-3 py-2 text-emerald-400">{formatCents(earning.netAmount)}</td>
          <td className="px-3 py-2">
            <Badge colour={earningColour(earning.status)}>{earning.status ?? ""}</Badge>
          </td>
          <td className="px-3 py-2">{earning.createdAt != null && formatLongDate(earning.createdAt)}</td>
        </tr>
      ))}
    </Table>
  );
}

function PayoutsTable({ payouts, loading }: { payouts: Payout[]; loading: boolean }) {
  if (loading) return <LoadingBlock />;
  if (payouts.length === 0) return <MessageBlock message="No payouts yet" />;
  return (
    <Table label="Payouts" heads={["Destination", "Amount", "Status", "Arrival", "Created"]}>
      {payouts.map((payout, index) => {
        const destination = payout.destination;
        const Icon = destination?.type === "bank_account" ? Landmark : CreditCard;
        return (
          <tr key={payout.id ?? `payout-${index}`} className="border-t border-white/5 text-body">
            <td className="px-3 py-2 text-white">
              <span className="flex items-center gap-2">
                <Icon size={15} aria-hidden="true" className="text-quiet" />
                {destinationLabel(destination?.bankName, destination?.brand, destination?.last4)}
              </span>
            </td>
            <td className="px-3 py-2">{formatCents(payout.amount ?? 0)}</td>
            <td className="px-3 py-2">
              <Badge colour={payoutColour(payout.status)}>{payout.status ?? ""}</Badge>
            </td>
            <td className="px-3 py-2">{payout.arrivalDate != null && formatLongDate(payout.arrivalDate)}</td>
            <td className="px-3 py-2">{payout.created != null && formatLongDate(payout.created)}</td>
          </tr>
        );
      })}
    </Table>
  );
}

export function WalletView() {
  const [tab, setTab] = useState<TabId>("overview");
  const [withdrawing, setWithdrawing] = useState(false);
  const status = useQuery(accountStatusQuery);
  const balance = useQuery(balanceQuery);
  const earnings = useQuery(earningsQuery);
  const payouts = useQuery(payoutsQuery);

  const available = balance.data?.available[0]?.amount ?? 0;
  const pending = balance.data?.pending[0]?.amount ?? 0;
  const earningList = earnings.data?.earnings ?? [];
  const payoutList = Array.isArray(payouts.data?.payouts) ? payouts.data.payouts : [];
  const money = (loading: boolean, cents: number) => (loading ? "..." : formatCents(cents));

  return (
    <div className="flex flex-col gap-5 p-6">
      <header className="flex items-center justify-between gap-4">
        <div className="flex items-center gap-3">
          <div>
            <h1 className="text-2xl font-semibold text-white">Wallet</h1>
            <p className="text-sm text-quiet">Stripe Connect payments</p>
          </div>
          {status.data !== undefined && <AccountPill status={status.data} />}
        </div>
        {available >= MIN_PAYOUT_CENTS && (
          <button
            type="button"
            onClick={() => setWithdrawing(true)}
            className="rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-500"
          >
            Withdraw
          </button>
        )}
      </header>
      {status.data !== undefined && <SetupBanner status={status.data} />}
      <dl className="grid grid-cols-4 gap-4">
        <Tile label="Available" value={money(balance.isPending, available)} tone="text-emerald-400" />
        <Tile label="Pending" value={money(balance.isPending, pending)} tone="text-amber-400" />
        <Tile
          label="Total Earned"
          value={money(earnings.isPending, earnings.data?.summary.totalGross ?? 0)}
          tone="text-white"
        />
        <Tile
          label="Total Fees"
          value={money(earnings.isPending, earnings.data?.summary.totalPlatformFees ?? 0)}
          tone="text-red-400"
        />
      </dl>
      <div role="tablist" aria-label="Wallet sections" className="flex w-fit gap-1 rounded-lg bg-white/[0.04] p-1">
        {TABS.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            aria-selected={tab === entry.id}
            onClick={() => setTab(entry.id)}
            className={`rounded-md px-4 py-1.5 text-sm ${
              tab === entry.id ? "bg-white/[0.1] font-medium text-white" : "text-quiet hover:text-body"
            }`}
          >
            {entry.label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={TABS.find((entry) => entry.id === tab)?.label}>
        {tab === "overview" && <RecentActivity earnings={earningList} loading={earnings.isPending} />}
        {tab === "earnings" && <EarningsTable earnings={earningList} loading={earnings.isPending} />}
        {tab === "payouts" && <PayoutsTable payouts={payoutList} loading={payouts.isPending} />}
      </div>
      {withdrawing && <WithdrawDialog availableCents={available} onClose={() => setWithdrawing(false)} />}
    </div>
  );
}
