// html: one self-contained page of a log, for logs of millions of records. The records are
// written into the page as they are read, in chunks (so memory stays bounded): per chunk a
// block of columns (number, function, return value, outcome, thread, session, start, duration,
// line) and a block of the records' texts, without the three lines the page rebuilds (the
// separator, the call line and its underline), so that the page stays smaller than the log.
// The script builds the summary, the chart, the list, the timeline and the search from them.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <map>
#include <string>

#include "logtool/tool.h"

namespace logtool {
namespace {

// Records with more text than this show their beginning on the page.
constexpr size_t kPageText = 64 << 10;
// Text of records per chunk: each chunk is one string in the page's script.
constexpr size_t kChunkText = 8 << 20;
// Finished rows held back at most, waiting for a call that started before them to finish.
constexpr size_t kHeld = 1 << 16;

// The policy lets the page use only inline style, inline script and data: images, so whatever it
// needs has to be written into it; a stylesheet or script from elsewhere would be refused by the
// browser. The text stops inside the title element, where html() puts the escaped log path.
const char kHead[] = R"page(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:">
<title>)page";

const char kStyle[] = R"page(</title>
<style>
body{font:13px/1.4 system-ui,sans-serif;margin:0;color:#222;background:#fafafa}
header{padding:10px 16px;background:#234;color:#fff}
header h1{font-size:16px;margin:0}
header div{font-size:12px;opacity:.85}
#first{padding:8px 16px;font-size:14px;background:#fdecea;border-bottom:1px solid #e6b0aa}
#first.none{background:#eaf5ea;border-color:#b5d6b5}
#first a{color:#922;font-weight:bold}
section{padding:8px 16px}
h2{font-size:14px;margin:8px 0}
table{border-collapse:collapse;font-variant-numeric:tabular-nums}
td,th{padding:2px 8px;border-bottom:1px solid #ddd;text-align:right;white-space:nowrap}
td:first-child,th:first-child,.rv{text-align:left}
#top{display:flex;gap:24px;flex-wrap:wrap;align-items:flex-start}
.bar{fill:#6a8fb5}.fail{fill:#c0392b}.answer{fill:#e0a030}
#chart text{font-size:11px;fill:#333}
#tlwrap{position:relative}
#timeline{width:100%;height:200px;border:1px solid #ccc;background:#fff;cursor:crosshair;display:block}
#tip{position:absolute;display:none;pointer-events:none;background:#223;color:#fff;font:12px monospace;padding:4px 6px;border-radius:3px;white-space:pre;z-index:5}
#filters{display:flex;gap:10px;flex-wrap:wrap;align-items:center;margin-bottom:6px}
#fobj{display:none;background:#dde6f0;border-radius:3px;padding:1px 6px;cursor:pointer}
#main{display:flex;gap:12px}
#list{height:480px;overflow-y:auto;border:1px solid #ccc;background:#fff;flex:0 0 470px;position:relative;font-family:monospace;font-size:12px}
#list .row{position:absolute;left:0;right:0;height:20px;line-height:20px;padding:0 6px;white-space:pre;overflow:hidden;cursor:pointer}
#list .row:hover{background:#eef}
#list .row.sel{background:#cde}
#list .row.failed{color:#b00;font-weight:bold}
#list .row.answer{color:#a06000}
#detail{flex:1;height:480px;overflow:auto;margin:0;border:1px solid #ccc;background:#fff;padding:6px;font-size:12px}
#detail .h{color:#15c;cursor:pointer;text-decoration:underline}
#detail a{color:#15c}
.note{color:#666;font-size:12px}
</style></head><body>
<header><h1 id="title"></h1><div id="headinfo"></div></header>
<div id="first"></div>
<section><div id="top"><div><h2>Summary</h2><table id="summary"></table></div>
<div><h2>Calls and failures per function</h2><svg id="chart" width="600" height="10"></svg></div></div></section>
<section id="tlsec"><h2>Timeline <span class="note">(one lane per thread; wheel zooms, drag pans, click a bar for its record)</span></h2><div id="tlwrap"><canvas id="timeline"></canvas><div id="tip"></div></div></section>
<section><h2>Records</h2><div id="filters">
<label>Search <input id="fq" size="24" placeholder="text in the record"></label>
<label>Function <select id="ffn"><option value="">all</option></select></label>
<label>Return value <select id="frv"><option value="">all</option></select></label>
<label>Outcome <select id="fout"><option value="">all</option><option value="failed">failures</option><option value="answer">answers to probes</option><option value="ok">CKR_OK</option></select></label>
<label>Session <input id="fses" size="8" placeholder="any"></label>
<label>Thread <select id="fth"><option value="">all</option></select></label>
<span id="fobj" title="click to drop this filter"></span>
<span id="count"></span></div>
<div id="main"><div id="list"></div><pre id="detail">Click a record to see it.</pre></div></section>
)page";

const char kScript[] = R"page(<script>
"use strict";
const $=id=>document.getElementById(id);
const INFO=JSON.parse($("info").textContent),FN=INFO.fn,RV=INFO.rv,N=INFO.count;
// Columns, one entry per record in the order of their call lines.
const num=new Float64Array(N),fnI=new Uint16Array(N),rvI=new Int32Array(N),cls=new Uint8Array(N),th=new Float64Array(N),
ses=new Float64Array(N),t0=new Float64Array(N),dur=new Float64Array(N),line=new Float64Array(N);
// The text of record i is chunks[recC[i]] from recS[i] to recE[i] ("<" kept as \x01).
const chunks=[],recC=new Uint32Array(N),recS=new Uint32Array(N),recE=new Uint32Array(N);
{let i=0,pn=0,pt=0,pl=0;const ms=document.querySelectorAll("script.m"),ts=document.querySelectorAll("script.t");
for(let c=0;c<ms.length;c++){const m=JSON.parse(ms[c].textContent),text=ts[c].textContent;chunks.push(text);let p=0;
for(let j=0;j<m.f.length&&i<N;j++,i++){pn+=m.n[j];num[i]=pn;fnI[i]=m.f[j];rvI[i]=m.r[j];cls[i]=m.k[j];
th[i]=m.h[j]===null?NaN:m.h[j];ses[i]=m.s[j]===null?NaN:m.s[j];
if(m.t[j]===null)t0[i]=NaN;else{pt+=m.t[j];t0[i]=pt}
dur[i]=m.d[j]===null?NaN:m.d[j]/1000;pl+=m.l[j];line[i]=pl;
let e=text.indexOf("\x02",p);if(e<0)e=text.length;recC[i]=c;recS[i]=p;recE[i]=e;p=e+1}}}
// Rows held back too long behind a call that had not returned come later: put them in order.
// textIdx[e] is the record whose text is the e-th in the chunks.
let textIdx=null;
{let sorted=true;for(let i=1;i<N&&sorted;i++)if(line[i]<line[i-1])sorted=false;
if(!sorted){const back=[],late=[];let mx=-Infinity;for(let i=0;i<N;i++){if(line[i]>=mx){back.push(i);mx=line[i]}else late.push(i)}
const byLine=(a,b)=>line[a]-line[b];let order;
// Few rows come late: they are sorted and merged into the others, which are in order already.
if(late.length>N/8)order=Uint32Array.from({length:N},(_,i)=>i).sort(byLine);
else{late.sort(byLine);order=new Uint32Array(N);let a=0,b=0,k=0;
while(k<N)order[k++]=b>=late.length||(a<back.length&&line[back[a]]<=line[late[b]])?back[a++]:late[b++]}
for(const a of [num,fnI,rvI,cls,th,ses,t0,dur,line,recC,recS,recE]){const c=a.slice();for(let i=0;i<N;i++)a[i]=c[order[i]]}
textIdx=new Uint32Array(N);for(let i=0;i<N;i++)textIdx[order[i]]=i}}
const tx=textIdx?e=>textIdx[e]:e=>e;
const OK=0,ANSWER=1,FAILED=2,OPEN=3;
const failed=i=>cls[i]>=FAILED;
const rvText=i=>cls[i]===OPEN?"(no return)":rvI[i]<0?"":RV[rvI[i]];
const RULE="=".repeat(78);
function recordText(i){const f=FN[fnI[i]];return "\n"+RULE+"\n"+String(num[i]).padStart(3)+": CALL "+f+"():\n"+"-".repeat(f.length+13)+"\n"+chunks[recC[i]].slice(recS[i],recE[i]).replace(/\x01/g,"<")}
$("title").textContent="ombrel log "+INFO.name;
$("headinfo").textContent="target "+INFO.target+" \u00b7 started "+INFO.started+(INFO.options?" \u00b7 options: "+INFO.options:"")+(INFO.problem?" \u00b7 "+INFO.problem:"");
// Summary and chart.
const NF=FN.length,NR=RV.length,fc=new Float64Array(NF*4),rvc=new Float64Array(NF*(NR+1)),dn=new Uint32Array(NF);
for(let i=0;i<N;i++){const f=fnI[i];fc[f*4+cls[i]]++;if(cls[i]!==OPEN)rvc[f*(NR+1)+(rvI[i]<0?NR:rvI[i])]++;if(dur[i]===dur[i])dn[f]++}
const durs=[];for(let f=0;f<NF;f++)durs.push(new Float64Array(dn[f]));
{const k=new Uint32Array(NF);for(let i=0;i<N;i++)if(dur[i]===dur[i])durs[fnI[i]][k[fnI[i]]++]=dur[i]}
const per=[];for(let f=0;f<NF;f++){const calls=fc[f*4]+fc[f*4+1]+fc[f*4+2]+fc[f*4+3];if(!calls)continue;const rvs=[];
for(let r=0;r<NR;r++)if(rvc[f*(NR+1)+r])rvs.push([RV[r],rvc[f*(NR+1)+r]]);if(fc[f*4+3])rvs.push(["(no return)",fc[f*4+3]]);
per.push({fn:FN[f],calls:calls,answers:fc[f*4+1],failed:fc[f*4+2]+fc[f*4+3],rvs:rvs,d:durs[f]})}
const fns=per.sort((a,b)=>b.calls-a.calls||(a.fn<b.fn?-1:1));
const timed=fns.some(f=>f.d.length>0);
const fmt=v=>v.toFixed(3);
const pct=(s,p)=>s[Math.max(1,Math.ceil(p/100*s.length))-1];
function cell(tr,text,cls){const td=document.createElement("td");td.textContent=text;if(cls)td.className=cls;tr.appendChild(td)}
{const t=$("summary");const h=document.createElement("tr");
for(const c of ["Function","Calls","Failed","Probes"].concat(timed?["Total us","Mean us","p50 us","p99 us","Max us"]:[],["Return values"])){const th=document.createElement("th");th.textContent=c;if(c==="Return values")th.className="rv";if(c==="Probes")th.title="answers to probes: an attribute the object lacks or keeps secret, a buffer size after a size query";h.appendChild(th)}
t.appendChild(h);let calls=0,fails=0,answers=0;
for(const f of fns){const tr=document.createElement("tr");calls+=f.calls;fails+=f.failed;answers+=f.answers;cell(tr,f.fn);cell(tr,f.calls);cell(tr,f.failed);cell(tr,f.answers);
if(timed){if(f.d.length){const s=f.d.sort();let tot=0;for(let k=0;k<s.length;k++)tot+=s[k];cell(tr,fmt(tot));cell(tr,fmt(tot/s.length));cell(tr,fmt(pct(s,50)));cell(tr,fmt(pct(s,99)));cell(tr,fmt(s[s.length-1]))}else for(let k=0;k<5;k++)cell(tr,"-")}
cell(tr,f.rvs.sort((a,b)=>b[1]-a[1]).map(e=>e[0]+" "+e[1]).join(", "),"rv");t.appendChild(tr)}
const tr=document.createElement("tr");cell(tr,"Total");cell(tr,calls);cell(tr,fails);cell(tr,answers);t.appendChild(tr)}
{const svg=$("chart"),NS="http://www.w3.org/2000/svg",max=Math.max(1,fns.length?fns[0].calls:1),W=220,H=16;
svg.setAttribute("height",fns.length*H+4);
const rect=(c,y,w)=>{const e=document.createElementNS(NS,"rect");e.setAttribute("class",c);e.setAttribute("x",170);e.setAttribute("y",y);e.setAttribute("height",H-4);e.setAttribute("width",Math.max(1,w));svg.appendChild(e)};
fns.forEach((f,i)=>{const y=i*H+2;const lab=document.createElementNS(NS,"text");lab.setAttribute("x",0);lab.setAttribute("y",y+11);lab.textContent=f.fn;svg.appendChild(lab);
rect("bar",y,W*f.calls/max);if(f.answers)rect("answer",y,W*(f.failed+f.answers)/max);if(f.failed)rect("fail",y,W*f.failed/max);
const n=document.createElementNS(NS,"text");n.setAttribute("x",174+W*f.calls/max);n.setAttribute("y",y+11);n.textContent=f.calls+(f.failed?" ("+f.failed+" failed)":"")+(f.answers?" ("+f.answers+" probes)":"");svg.appendChild(n)})}
// The first failure that matters, named at the top with a link; else the first call that never
// returned; the answers to probes counted beside.
{const el=$("first");let nOpen=0,nAns=0,first=-1,open=-1;
for(let k=0;k<N;k++){if(cls[k]===FAILED&&first<0)first=k;if(cls[k]===OPEN){nOpen++;if(open<0)open=k}if(cls[k]===ANSWER)nAns++}
const count=(n,one,many)=>n+" "+(n===1?one:many);
const tail=(nOpen?" \u00b7 "+count(nOpen,"call","calls")+" without a return":"")+(nAns?" \u00b7 "+count(nAns,"answer to a probe, not a failure","answers to probes, not failures"):"");
const link=(i,text)=>{const a=document.createElement("a");a.href="#record-"+num[i];a.id="firstlink";a.textContent="call "+num[i]+" "+FN[fnI[i]]+text;return a};
if(first>=0){el.textContent="First failure: ";el.appendChild(link(first," "+RV[rvI[first]]));el.appendChild(document.createTextNode(" (line "+line[first]+")"+tail))}
else if(open>=0){el.textContent="No failed call; the first call without a return: ";el.appendChild(link(open,""));el.appendChild(document.createTextNode(" (line "+line[open]+")"+tail))}
else{el.className="none";el.textContent="No failures"+tail}}
// Filters and the list: only the rows in view are in the document.
const ROW=20,MAXH=8e6;let shown=new Int32Array(0),selected=-1;
const inShown=new Uint8Array(N);
function options(sel,values){for(const v of values){const o=document.createElement("option");o.value=String(v);o.textContent=String(v);sel.appendChild(o)}}
const fnIndex=new Map(FN.map((f,k)=>[f,k]));
options($("ffn"),fns.map(f=>f.fn).sort());
{const seen=new Set();let open=false;for(let i=0;i<N;i++){if(cls[i]===OPEN)open=true;else if(rvI[i]>=0)seen.add(rvI[i])}
options($("frv"),[...seen].map(k=>RV[k]).concat(open?["(no return)"]:[]).sort())}
const threads=[...new Set(Array.from(th).filter(t=>t===t))].sort((a,b)=>a-b);
options($("fth"),threads);
// Search: record i holds q when its text or its function's name does. Object: a handle line
// ("hKey = 17", "*phObject = 17", "phObject[0] = 17") of any object handle but sessions.
function textMask(q,keep){const m=new Uint8Array(N);if(!q)return m;
let r=0;for(let c=0;c<chunks.length;c++){const t=chunks[c];while(r<N&&recC[tx(r)]<c)r++;let p=t.indexOf(q);
while(p>=0){let lo=r,hi=N-1;while(lo<hi){const mid=(lo+hi)>>1,k=tx(mid);if(recC[k]>c||(recC[k]===c&&recE[k]>=p))hi=mid;else lo=mid+1}
r=lo;const k=tx(lo);if(keep(t,p)){m[k]=1;p=t.indexOf(q,recE[k]+1)}else p=t.indexOf(q,p+1)}}return m}
let qText="",qMask=null,objText="",objMask=null;
function searchMask(q){if(q!==qText){qText=q;const e=q.replace(/</g,"\x01");qMask=textMask(e,()=>true);
const fm=new Uint8Array(NF);let any=false;FN.forEach((f,k)=>{if(f.includes(q)){fm[k]=1;any=true}});if(any)for(let i=0;i<N;i++)if(fm[fnI[i]])qMask[i]=1}return qMask}
const handleName=/^\*?p?h[A-Z]\w*(\[\d+\])?$/;
function objectMask(v){if(v!==objText){objText=v;objMask=textMask(" = "+v+"\n",(t,p)=>{const s=t.lastIndexOf("\n",p)+1,name=t.slice(s,p);return handleName.test(name)&&!/^\*?p?hSession$/.test(name)})}return objMask}
function setObject(v){const e=$("fobj");e.dataset.v=v;e.textContent=v?"object "+v+" \u2715":"";e.style.display=v?"inline":"none";applyFilters()}
$("fobj").addEventListener("click",()=>setObject(""));
function applyFilters(){const fv=$("ffn").value,f=fv?fnIndex.get(fv):-1,rv=$("frv").value,sv=$("fses").value.trim(),s=sv===""?NaN:Number(sv),tv=$("fth").value,t=tv===""?NaN:Number(tv),out=$("fout").value,q=$("fq").value,ov=$("fobj").dataset.v||"";
const r=rv===""?-2:rv==="(no return)"?-3:RV.indexOf(rv),qm=q?searchMask(q):null,om=ov?objectMask(ov):null,oc=out==="failed"?-1:out==="answer"?ANSWER:out==="ok"?OK:-2;
const res=new Int32Array(N);let n=0;
for(let i=0;i<N;i++){let ok=(f<0||fnI[i]===f)&&(r===-2||(r===-3?cls[i]===OPEN:cls[i]!==OPEN&&rvI[i]===r))&&(sv===""||ses[i]===s)&&(tv===""||th[i]===t)
&&(oc===-2||(oc===-1?cls[i]>=FAILED:cls[i]===oc))&&(!qm||qm[i]===1)&&(!om||om[i]===1);inShown[i]=ok?1:0;if(ok)res[n++]=i}
shown=res.subarray(0,n);
$("count").textContent=n===N?N+" records":n+" of "+N+" records";
list.scrollTop=0;renderList();drawTimeline()}
const list=$("list"),spacer=document.createElement("div");list.appendChild(spacer);
// Past MAXH pixels the list scrolls in proportion: its scroll bar spans all rows.
function firstRow(){const h=list.clientHeight,rows=h/ROW,total=Math.min(shown.length*ROW,MAXH),max=Math.max(0,total-h);return max>0?list.scrollTop/max*Math.max(0,shown.length-rows):0}
function renderList(){spacer.style.height=Math.min(shown.length*ROW,MAXH)+"px";for(const el of [...list.querySelectorAll(".row")])el.remove();
const f=firstRow(),first=Math.floor(f),last=Math.min(shown.length,first+Math.ceil(list.clientHeight/ROW)+2);
for(let k=first;k<last;k++){const i=shown[k],d=document.createElement("div");d.className="row"+(failed(i)?" failed":cls[i]===ANSWER?" answer":"")+(i===selected?" sel":"");d.style.top=(list.scrollTop+(k-f)*ROW)+"px";
d.textContent=String(num[i]).padStart(4)+"  "+FN[fnI[i]]+"  "+rvText(i)+(th[i]===th[i]?"  thread "+th[i]:"");d.dataset.n=num[i];d.onclick=()=>show(i);list.appendChild(d)}}
list.addEventListener("scroll",renderList);
function scrollTo(k){const h=list.clientHeight,rows=h/ROW,total=Math.min(shown.length*ROW,MAXH),max=Math.max(0,total-h),span=Math.max(1,shown.length-rows);
list.scrollTop=Math.max(0,Math.min(max,(k-rows/2)/span*max))}
function lowerBound(a,v,key){let lo=0,hi=a.length;while(lo<hi){const m=(lo+hi)>>1;if(key(a[m])<v)lo=m+1;else hi=m}return lo}
// The detail of a record: its text with links on its handles, a link to itself, its session.
function show(i){selected=i;const d=$("detail");d.textContent="";history.replaceState(null,"","#record-"+num[i]);
const a=document.createElement("a");a.href="#record-"+num[i];a.textContent="#record-"+num[i];d.appendChild(a);
if(ses[i]===ses[i]){d.appendChild(document.createTextNode("  "));const b=document.createElement("span");b.className="h";b.id="sessionview";b.textContent="session "+ses[i]+": its calls";b.onclick=()=>sessionView(i);d.appendChild(b)}
const frag=document.createDocumentFragment();
for(const l of recordText(i).split("\n")){const m=/^(\*?p?h[A-Z]\w*(?:\[\d+\])?) = (-?\d+)$/.exec(l);
if(m){frag.appendChild(document.createTextNode(m[1]+" = "));const s=document.createElement("span");s.className="h";s.textContent=m[2];
const isSes=/^\*?p?hSession$/.test(m[1]);s.title=isSes?"only this session's calls":"only the calls with this object";
s.onclick=()=>{if(isSes){$("fses").value=m[2];applyFilters()}else setObject(m[2])};frag.appendChild(s);frag.appendChild(document.createTextNode("\n"))}
else frag.appendChild(document.createTextNode(l+"\n"))}
d.appendChild(frag);
let k=lowerBound(shown,i,x=>x);if(k<shown.length&&shown[k]===i){const top=firstRow();if(k<top||k>top+list.clientHeight/ROW-1)scrollTo(k)}
renderList();drawTimeline()}
// A session from its C_OpenSession to its C_CloseSession, thread by thread.
function sessionView(i){const s=ses[i],open=fnIndex.get("C_OpenSession"),close=fnIndex.get("C_CloseSession"),all=fnIndex.get("C_CloseAllSessions");
let a=i;while(a>0&&!(fnI[a]===open&&ses[a]===s))a--;let b=i;while(b<N-1&&!(ses[b]===s&&fnI[b]===close)&&fnI[b]!==all)b++;
const by=new Map();for(let k=a;k<=b;k++)if(ses[k]===s){const t=th[k]===th[k]?th[k]:-1;if(!by.has(t))by.set(t,[]);by.get(t).push(k)}
const d=$("detail");d.textContent="";const h=document.createElement("div");h.id="sessionhead";
h.textContent="Session "+s+": calls "+num[a]+" to "+num[b]+" ("+FN[fnI[a]]+" to "+FN[fnI[b]]+")";d.appendChild(h);
for(const [t,ks] of by){d.appendChild(document.createTextNode("\n"+(t<0?"":"thread "+t+"\n")));
for(const k of ks){const e=document.createElement("a");e.href="#record-"+num[k];e.className="srow";e.textContent=String(num[k]).padStart(6)+"  "+FN[fnI[k]]+"  "+rvText(k)+(dur[k]===dur[k]?"  "+fmt(dur[k])+" us":"");d.appendChild(e);d.appendChild(document.createTextNode("\n"))}}}
// #record-N: that record, shown whatever the filters.
function fromHash(){const m=/^#record-(\d+)$/.exec(location.hash);if(!m)return;const n=Number(m[1]);
let i=lowerBound(num,n,x=>x);if(!(i<N&&num[i]===n))i=num.indexOf(n);if(i<0)return;
if(!inShown[i]){for(const id of ["ffn","frv","fth","fout"])$(id).value="";$("fses").value="";$("fq").value="";$("fobj").dataset.v="";$("fobj").style.display="none";applyFilters()}
show(i);const k=lowerBound(shown,i,x=>x);scrollTo(k);renderList()}
window.addEventListener("hashchange",fromHash);
for(const id of ["ffn","frv","fth","fout"])$(id).addEventListener("change",applyFilters);
$("fses").addEventListener("input",applyFilters);
let qTimer=0;$("fq").addEventListener("input",()=>{clearTimeout(qTimer);qTimer=setTimeout(applyFilters,250)});
$("fq").addEventListener("change",()=>{clearTimeout(qTimer);applyFilters()});
// Timeline: one lane per thread, a bar per call from its start for its duration. Only what is
// in view is drawn: calls closer than a pixel merge into one bar, failures are drawn over
// them at least 3 pixels wide, so that they show at every zoom.
const canvas=$("timeline"),tip=$("tip");
const lanes=threads.length?threads:[NaN],laneOf=new Map(lanes.map((t,k)=>[t,k]));
const laneRecs=lanes.map(()=>[]),laneFail=lanes.map(()=>[]);
for(let i=0;i<N;i++)if(t0[i]===t0[i]){const L=threads.length?laneOf.get(th[i]):0;if(L===undefined)continue;laneRecs[L].push(i);if(failed(i))laneFail[L].push(i)}
const byStart=(a,b)=>t0[a]-t0[b]||a-b;
for(let L=0;L<lanes.length;L++)for(const a of [laneRecs,laneFail]){let s=true;const x=a[L];for(let k=1;k<x.length&&s;k++)if(t0[x[k]]<t0[x[k-1]])s=false;a[L]=Int32Array.from(s?x:x.sort(byStart))}
const timedCalls=laneRecs.reduce((a,x)=>a+x.length,0);
let v0=0,v1=1;
if(timedCalls){let lo=Infinity,hi=-Infinity;for(const x of laneRecs)if(x.length){lo=Math.min(lo,t0[x[0]]);for(let k=Math.max(0,x.length-64);k<x.length;k++)hi=Math.max(hi,t0[x[k]]+(dur[x[k]]>0?dur[x[k]]:0))}
v0=lo;v1=hi;if(v1<=v0)v1=v0+1;const pad=(v1-v0)*0.02;v0-=pad;v1+=pad}else $("tlsec").style.display="none";
const LANE=22,TOP=4,LEFT=80,AXIS=30;
function geometry(){const w=canvas.clientWidth;const h=TOP+lanes.length*LANE+AXIS;if(canvas.height!==h){canvas.height=h;canvas.style.height=h+"px"}if(canvas.width!==w)canvas.width=w;return w}
const xOf=(t,w)=>LEFT+(t-v0)/(v1-v0)*(w-LEFT-4),tOf=(x,w)=>v0+(x-LEFT)/(w-LEFT-4)*(v1-v0);
function barBox(i,w){const x=xOf(t0[i],w),x2=xOf(t0[i]+(dur[i]>0?dur[i]:0),w),L=threads.length?laneOf.get(th[i]):0;return{x:x,y:TOP+L*LANE+3,w:Math.max(failed(i)?3:1,x2-x),h:LANE-6}}
// Wall-clock ticks: a step of 1, 2 or 5 units (1 us to hours) at least 90 pixels apart.
const STEPS=[];for(let e=1;e<=1e6;e*=10)for(const m of [1,2,5])STEPS.push(m*e);STEPS.push(1e7,1.5e7,3e7,6e7,12e7,3e8,6e8,9e8,18e8,36e8,72e8,108e8,216e8,432e8,864e8);
function clock(us,step){const d=new Date(Math.floor(us/1000)),p=(v,n)=>String(v).padStart(n,"0");let s=p(d.getUTCHours(),2)+":"+p(d.getUTCMinutes(),2)+":"+p(d.getUTCSeconds(),2);
const frac=((us%1e6)+1e6)%1e6;if(step<1e3)s+="."+p(Math.round(frac),6);else if(step<1e6)s+="."+p(Math.floor(frac/1e3),3);return s}
let lastTicks=[],lastLabels=0;
const colors={sel:"#f39c12",fail:"#c0392b",answer:"#e0a030",ok:"#4a78a8",out:"#c8d4e0"};
const color=i=>i===selected?colors.sel:failed(i)?colors.fail:cls[i]===ANSWER?colors.answer:inShown[i]?colors.ok:colors.out;
const nameWidth=new Map();
function drawTimeline(){if(!timedCalls)return;const w=geometry(),c=canvas.getContext("2d");c.clearRect(0,0,canvas.width,canvas.height);c.font="11px sans-serif";c.textBaseline="alphabetic";
lanes.forEach((t,k)=>{c.fillStyle=k%2?"#f4f4f4":"#fff";c.fillRect(0,TOP+k*LANE,canvas.width,LANE);c.fillStyle="#333";c.fillText(t===t?"thread "+t:"calls",4,TOP+k*LANE+15)});
const labels=[];
for(let L=0;L<lanes.length;L++){const x=laneRecs[L];let k=Math.max(0,lowerBound(x,v0,j=>t0[j])-1);let rx=-1,re=-1,rc="";const y=TOP+L*LANE+3,h=LANE-6;
const flush=()=>{if(rx>=0){c.fillStyle=rc;c.fillRect(Math.max(LEFT,rx),y,re-Math.max(LEFT,rx),h)}};
for(;k<x.length;k++){const i=x[k];if(t0[i]>v1)break;const b=barBox(i,w);if(b.x+b.w<LEFT)continue;const col=color(i),bx=Math.floor(b.x),be=Math.max(bx+1,Math.ceil(b.x+b.w));
if(rx>=0&&bx<=re&&col===rc){if(be>re)re=be}else{flush();rx=bx;re=be;rc=col}
if(b.w>30){const f=FN[fnI[i]];let nw=nameWidth.get(f);if(nw===undefined){nw=c.measureText(f).width;nameWidth.set(f,nw)}if(nw+6<=b.w-Math.max(0,LEFT-b.x))labels.push([f,Math.max(LEFT,b.x)+3,y+h-4,col===colors.out?"#345":"#fff"])}}
flush();
const fl=laneFail[L];for(let k=Math.max(0,lowerBound(fl,v0,j=>t0[j])-1);k<fl.length;k++){const i=fl[k];if(t0[i]>v1)break;const b=barBox(i,w);if(b.x+b.w<LEFT)continue;c.fillStyle=i===selected?colors.sel:colors.fail;c.fillRect(Math.max(LEFT,b.x),b.y,b.w,b.h)}}
if(selected>=0&&t0[selected]===t0[selected]){const b=barBox(selected,w);if(b.x+b.w>=LEFT&&b.x<=w){c.fillStyle=colors.sel;c.fillRect(Math.max(LEFT,b.x),b.y,Math.max(3,b.w),b.h)}}
for(const [f,x,y,ink] of labels){c.fillStyle=ink;c.fillText(f,x,y)}lastLabels=labels.length;
// The axis.
const ay=TOP+lanes.length*LANE,per=(v1-v0)/(w-LEFT-4);let step=STEPS[STEPS.length-1];for(const s of STEPS)if(s/per>=90){step=s;break}
c.fillStyle="#fff";c.fillRect(0,ay,canvas.width,AXIS);c.strokeStyle="#999";c.fillStyle="#444";c.beginPath();
lastTicks=[];const base=INFO.t0;let tk=Math.ceil((base+v0)/step)*step-base;
for(;tk<=v1;tk+=step){const x=xOf(tk,w);if(x<LEFT)continue;c.moveTo(x+0.5,ay);c.lineTo(x+0.5,ay+5);const s=clock(base+tk,step);lastTicks.push(s);c.fillText(s,x-c.measureText(s).width/2,ay+17)}
c.stroke();c.fillText(new Date(Math.floor((base+v0)/1000)).toISOString().slice(0,10),4,ay+17)}
// The call under the pointer: a failure within a few pixels first, then the bar under it.
function barAt(x,y){const w=canvas.clientWidth,L=Math.floor((y-TOP)/LANE);if(L<0||L>=lanes.length)return -1;const t=tOf(x,w),tol=4*(v1-v0)/(w-LEFT-4);
for(const a of [laneFail[L],laneRecs[L]]){let k=lowerBound(a,t+tol,j=>t0[j])-1,best=-1,bd=Infinity;
for(let n=0;k>=0&&n<64;k--,n++){const i=a[k],b=barBox(i,w);if(b.x+b.w<x-(a===laneFail[L]?4:1))break;if(x>=b.x-(a===laneFail[L]?4:1)&&x<=b.x+b.w+1){const d=Math.abs(b.x+b.w/2-x);if(d<bd){bd=d;best=i}}}
if(best>=0)return best}return -1}
let drag=null;
canvas.addEventListener("mousedown",e=>{drag={x:e.offsetX,v0:v0,v1:v1,moved:false}});
canvas.addEventListener("mousemove",e=>{if(drag){const dx=e.offsetX-drag.x;if(Math.abs(dx)>3)drag.moved=true;if(drag.moved){const per=(drag.v1-drag.v0)/(canvas.clientWidth-LEFT-4);v0=drag.v0-dx*per;v1=drag.v1-dx*per;tip.style.display="none";drawTimeline();return}}
const i=barAt(e.offsetX,e.offsetY);if(i<0){tip.style.display="none";return}
tip.textContent="call "+num[i]+"  "+FN[fnI[i]]+"\n"+rvText(i)+(cls[i]===ANSWER?" (answer to a probe)":"")+"\nstarted "+clock(INFO.t0+t0[i],1)+(dur[i]===dur[i]?"\n"+fmt(dur[i])+" us":"")+(th[i]===th[i]?"\nthread "+th[i]:"");
tip.style.display="block";tip.style.left=Math.min(e.offsetX+12,canvas.clientWidth-tip.offsetWidth)+"px";tip.style.top=(e.offsetY+14)+"px"});
canvas.addEventListener("mouseleave",()=>{tip.style.display="none"});
canvas.addEventListener("mouseup",e=>{const d=drag;drag=null;if(d&&d.moved)return;const i=barAt(e.offsetX,e.offsetY);if(i>=0)show(i)});
canvas.addEventListener("wheel",e=>{e.preventDefault();const w=canvas.clientWidth,t=tOf(e.offsetX,w),k=e.deltaY<0?0.8:1.25;let a=t-(t-v0)*k,b=t+(v1-t)*k;if(b-a<0.01){const m=(a+b)/2;a=m-0.005;b=m+0.005}v0=a;v1=b;drawTimeline()},{passive:false});
window.addEventListener("resize",()=>{renderList();drawTimeline()});
// For scripted checks of the page: where the bar of call n is, the ticks and the number of
// names on bars last drawn.
window.ombrelBar=n=>{const i=lowerBound(num,n,x=>x);if(!(i<N&&num[i]===n)||t0[i]!==t0[i])return null;const b=barBox(i,canvas.clientWidth),o=canvas.getBoundingClientRect();return{x:o.left+canvas.clientLeft+b.x+Math.min(b.w/2,4),y:o.top+canvas.clientTop+b.y+b.h/2}};
window.ombrelTicks=()=>lastTicks.slice();window.ombrelLabels=()=>lastLabels;
applyFilters();fromHash();
</script></body></html>
)page";

// A JSON string that can stand inside a script element.
void script_string(std::string_view s, std::string *out) {
  std::string t;
  json_string(s, &t);
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '<')
      *out += "\\u003c";
    else
      *out += t[i];
  }
}

// Replaces the characters that have a meaning in HTML text or in a double-quoted attribute. Going
// byte by byte leaves UTF-8 whole, because these ASCII characters never occur inside a multi-byte
// sequence. It is not for text inside the script element, where entities are not decoded;
// script_string serves there.
void html_text(std::string_view s, std::string *out) {
  for (char c : s) {
    switch (c) {
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '&':
        *out += "&amp;";
        break;
      case '"':
        *out += "&quot;";
        break;
      default:
        *out += c;
    }
  }
}

// A record's text in a text block of the page: well-formed UTF-8, tabs and line ends as they
// are; "<" as \x01 (so that no text ends the block); other control bytes and bytes that are
// not UTF-8 as the log writes them in tokens' texts, "\xNN".
void block_text(std::string_view s, std::string *out) {
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c >= 0x20 && c < 0x7f && c != '<') || c == '\n' || c == '\t') {
      *out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c == '<') {
      *out += '\x01';
      ++i;
      continue;
    }
    const size_t len = c >= 0x80 ? utf8_sequence(s, i) : 0;
    if (len > 0) {
      out->append(s.substr(i, len));
      i += len;
      continue;
    }
    *out += "\\x";
    *out += kHex[c >> 4];
    *out += kHex[c & 15];
    ++i;
  }
}

// Microseconds since the epoch of "2026-12-24T17:41:55.123456Z", or -1.
long long start_us(const std::string &iso) {
  struct tm tm = {};
  int usec = 0;
  if (iso.size() != 27 ||
      sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%6dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
             &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &usec) != 7)
    return -1;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<long long>(timegm(&tm)) * 1000000 + usec;
}

// Numbers strings from 0 in the order they are first seen, with names[id] giving the string back.
// A row then carries a small number instead of repeating a function name or return value. ids and
// names have to grow together, since the new id is the size of names before the push: after
// C_Initialize and C_Login, a third name gets 2, and a second C_Login gets 1 again.
struct Index {
  std::map<std::string, int> ids;
  std::vector<std::string> names;
  int of(const std::string &s) {
    auto it = ids.find(s);
    if (it != ids.end()) return it->second;
    const int id = static_cast<int>(names.size());
    ids.emplace(s, id);
    names.push_back(s);
    return id;
  }
};

void names_array(const Index &index, std::string *o) {
  *o += '[';
  for (size_t i = 0; i < index.names.size(); ++i) {
    if (i > 0) *o += ',';
    script_string(index.names[i], o);
  }
  *o += ']';
}

// A record as the page has it, kept until every record that started before it is written.
struct Row {
  bool done = false;
  long long number = 0, thread = -1, start = -1, duration_ns = -1;
  int fn = 0, rv = -1, outcome = 0;
  std::string session;
  size_t line = 0;
  std::string text;
};

// The columns and texts of one chunk, and the values the next row's deltas start from.
struct Chunk {
  std::string n, f, r, k, h, s, t, d, l, text;
  size_t rows = 0;
  long long last_number = 0, last_start = -1;
  size_t last_line = 0;

  void add(const Row &row) {
    const char *sep = rows++ ? "," : "";
    n += sep + std::to_string(row.number - last_number);
    last_number = row.number;
    f += sep + std::to_string(row.fn);
    r += sep + std::to_string(row.rv);
    k += sep + std::to_string(row.outcome);
    h += sep + (row.thread < 0 ? std::string("null") : std::to_string(row.thread));
    s += sep + (row.session.empty() ? std::string("null") : row.session);
    if (row.start < 0) {
      t += sep + std::string("null");
    } else {
      t += sep + std::to_string(row.start - (last_start < 0 ? 0 : last_start));
      last_start = row.start;
    }
    d += sep + (row.duration_ns < 0 ? std::string("null") : std::to_string(row.duration_ns));
    l += sep + std::to_string(static_cast<long long>(row.line) - static_cast<long long>(last_line));
    last_line = row.line;
    block_text(row.text, &text);
    text += '\x02';
  }
  // Writes the chunk and starts the next one from where this one ends.
  void write(FILE *out) {
    if (rows == 0) return;
    std::string o = "<script type=\"application/json\" class=\"m\">{\"n\":[" + n + "],\"f\":[" + f +
                    "],\"r\":[" + r + "],\"k\":[" + k + "],\"h\":[" + h + "],\"s\":[" + s +
                    "],\"t\":[" + t + "],\"d\":[" + d + "],\"l\":[" + l +
                    "]}</script>\n<script type=\"text/plain\" class=\"t\">";
    fwrite(o.data(), 1, o.size(), out);
    fwrite(text.data(), 1, text.size(), out);
    fputs("</script>\n", out);
    for (std::string *c : {&n, &f, &r, &k, &h, &s, &t, &d, &l, &text}) c->clear();
    rows = 0;
  }
};

// A session handle as a number for the page ("42", "-1"), or empty.
std::string number_text(const std::string &s) {
  if (s.empty()) return s;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size() || s.size() > 20) return std::string();
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return std::string();
  return s;
}

}  // namespace

int html(const std::string &log, FILE *out) {
  Index fns, rvs;
  Outcomes outcomes;
  std::string head, started, target, options;
  long long first_start = -1;
  size_t count = 0;
  head += kHead;
  html_text(log, &head);
  head += kStyle;
  fwrite(head.data(), 1, head.size(), out);
  // Rows in the order of their call lines, by line: a row waits for the rows started before it.
  // A call that does not return for long (C_WaitForSlotEvent on a thread of its own) would keep
  // every later row here: past kHeld rows, the finished ones go out as they are, and the page
  // puts them in order.
  std::map<size_t, Row> rows;
  Chunk chunk;
  auto emit = [&](const Row &row) {
    chunk.add(row);
    ++count;
    if (chunk.text.size() >= kChunkText) chunk.write(out);
  };
  auto complete = [&](const logread::Record &r, bool done) {
    auto it = rows.find(r.line);
    if (it == rows.end()) return;
    Row &row = it->second;
    row.done = true;
    row.number = r.number;
    row.fn = fns.of(r.function);
    row.rv = done && r.returned() ? rvs.of(r.rv) : -1;
    row.outcome = static_cast<int>(done ? outcomes.of(r) : Outcome::open);
    row.thread = r.thread;
    row.session = number_text(session_of(r));
    row.line = r.line;
    if (!r.started.empty()) {
      row.start = start_us(r.started);
      if (row.start >= 0 && first_start < 0) first_start = row.start;
      if (row.start >= 0) row.start -= first_start;
    }
    row.duration_ns = r.has_duration ? llround(r.duration_us * 1000.0) : -1;
    std::string whole;
    record_text(r, &whole);
    // The separator, the call line and its underline are the page's to rebuild.
    size_t at = 0;
    for (int n = 0; n < 4 && at != std::string::npos; ++n) at = whole.find('\n', at) + 1;
    row.text = at == 0 ? whole : whole.substr(at);
    if (!done) row.text += "\n(NO RETURN: the call had not returned when the log ended)\n";
    if (row.text.size() > kPageText) {
      const size_t more = row.text.size() - kPageText;
      row.text.resize(kPageText);
      row.text += "\n... (" + std::to_string(more) + " more bytes in the log)\n";
    }
    while (!rows.empty() && rows.begin()->second.done) {
      emit(rows.begin()->second);
      rows.erase(rows.begin());
    }
    if (rows.size() > kHeld) {
      for (auto held = rows.begin(); held != rows.end();)
        if (held->second.done)
          emit(held->second), held = rows.erase(held);
        else
          ++held;
    }
  };
  const int status = read_log(log, {}, [&](logread::Event e, logread::Reader &r) {
    if (e == logread::Event::header) {
      outcomes.new_log();
      started = r.header().started;
      target = r.header().target;
      for (const std::string &w : r.header().options) options += (options.empty() ? "" : " ") + w;
      return;
    }
    if (e == logread::Event::first) {
      rows.emplace(r.record().line, Row());
      if (r.record().complete) complete(r.record(), true);
    } else if (e == logread::Event::second) {
      complete(r.record(), true);
    } else if (e == logread::Event::unfinished) {
      complete(r.record(), false);
    }
  });
  // A log cut short may leave rows whose record the reader never finished.
  for (const auto &row : rows)
    if (row.second.done) emit(row.second);
  chunk.write(out);
  std::string o = "<script type=\"application/json\" id=\"info\">{\"name\":";
  script_string(log, &o);
  o += ",\"target\":";
  script_string(target, &o);
  o += ",\"started\":";
  script_string(started, &o);
  o += ",\"options\":";
  script_string(options, &o);
  o += ",\"problem\":";
  script_string(status == 0 ? "" : "the log is not whole: see the records up to where it ends", &o);
  o +=
      ",\"count\":" + std::to_string(count) + ",\"t0\":" + std::to_string(first_start) + ",\"fn\":";
  names_array(fns, &o);
  o += ",\"rv\":";
  names_array(rvs, &o);
  o += "}</script>\n";
  o += kScript;
  fwrite(o.data(), 1, o.size(), out);
  return status;
}

}  // namespace logtool
